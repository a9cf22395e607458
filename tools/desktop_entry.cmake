# The window's desktop entry and its application icon in the sizes that
# quelb-icon-export draws, written as PNGs at build time. Only a build with
# the window has them.
if(NOT QUELB_WITH_QT)
  return()
endif()

set(QUELB_APP_ICON_ID 128)  # res::IDI_APP
set(QUELB_APP_ICON_SIZES 16 32 48)
set(QUELB_ICON_DIR ${CMAKE_BINARY_DIR}/icons)

set(icon_files "")
foreach(size IN LISTS QUELB_APP_ICON_SIZES)
  set(dir ${QUELB_ICON_DIR}/${size}x${size})
  set(png ${dir}/quelb-upgrade.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND quelb-icon-export ${QUELB_APP_ICON_ID} ${size} ${png}
    DEPENDS quelb-icon-export
    COMMENT "Writing the application icon at ${size} pixels"
    VERBATIM
  )
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  list(APPEND icon_files ${png})
endforeach()
add_custom_target(quelb_app_icons ALL DEPENDS ${icon_files})

install(FILES ${PROJECT_SOURCE_DIR}/resources/quelb-upgrade.desktop DESTINATION share/applications)
