# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh
# does it all) makes quelb-upgrade_<version>_<arch>.deb of what
# `cmake --install` puts in place, under /usr, its run-time dependencies
# computed by dpkg-shlibdeps.
set(QUELB_DOC_DIR share/doc/quelb-upgrade)
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM
)
add_custom_target(quelb_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${QUELB_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelb-upgrade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QUELB Online Upgrade developers <quelb-upgrade@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware upgrade of QUELB-family devices over a serial line")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The window quelb-upgrade and the command line quelb-flash talk to the\nbootloader of a QUELB-family device on a serial port and download a\nfirmware image to it; quelb-devsim plays such a bootloader on a\npseudo-terminal and quelb-mkimage makes images.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window shows through a platform plugin, which no library links to.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")  # and Qt's texts in Chinese
# The hex preview's font (Noto Sans Mono CJK SC) and the dialog font's
# stand-in (WenQuanYi Zen Hei, for "宋体").
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_QUELB_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_package.cmake)
include(CPack)
