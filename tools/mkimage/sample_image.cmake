# The sample image, made at build time: the simulator's default hardware
# version, so that it downloads to a simulator started without --hw, and
# 24 full packets plus half of one of the pattern. The target's property
# QUELB_IMAGE_FILE names the file for the tests.
set(QUELB_SAMPLE_HW "SIM-HW-1.0")
set(QUELB_SAMPLE_SW "SIM-SW-2.0")
set(QUELB_SAMPLE_PROGRAM_BYTES 25088)
set(QUELB_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample)
set(QUELB_SAMPLE_IMAGE ${QUELB_SAMPLE_DIR}/quelb-sample.bin)

add_custom_command(
  OUTPUT ${QUELB_SAMPLE_IMAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUELB_SAMPLE_DIR}
  COMMAND quelb-mkimage --hw ${QUELB_SAMPLE_HW} --sw ${QUELB_SAMPLE_SW}
          --pattern ${QUELB_SAMPLE_PROGRAM_BYTES} -o ${QUELB_SAMPLE_IMAGE}
  DEPENDS quelb-mkimage
  COMMENT "Making the sample image ${QUELB_SAMPLE_IMAGE}"
  VERBATIM
)
add_custom_target(quelb_sample_image ALL DEPENDS ${QUELB_SAMPLE_IMAGE})
set_target_properties(quelb_sample_image PROPERTIES QUELB_IMAGE_FILE ${QUELB_SAMPLE_IMAGE})
install(FILES ${QUELB_SAMPLE_IMAGE} DESTINATION share/quelb)
