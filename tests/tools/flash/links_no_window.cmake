# quelb-flash holds nothing of the window layer: no window, message core,
# drawing context or backend, headless or Qt. Run as
#   cmake -DPROGRAM=<quelb-flash> -DNM=<nm> -P links_no_window.cmake
execute_process(COMMAND "${NM}" -C "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot list the symbols of ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*(plat::CWnd|plat::CDialog|plat::EventCore|plat::CDC|plat::RasterSurface|plat::headless::|QWidget|QCoreApplication)[^\n]*"
       window "${symbols}")
list(LENGTH window count)
if(count GREATER 0)
  list(GET window 0 first)
  message(FATAL_ERROR "${PROGRAM} holds ${count} symbols of the window layer, such as:\n${first}")
endif()
