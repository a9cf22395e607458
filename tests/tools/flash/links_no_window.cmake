# quelb-flash holds nothing of the window: none of its classes and no Qt.
# Run as
#   cmake -DPROGRAM=<quelb-flash> -DNM=<nm> -P links_no_window.cmake
execute_process(COMMAND "${NM}" -C "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot list the symbols of ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*(quelb::CUpgradeDlg|quelb::CTextProgressCtrl|plat::qt::|QWidget|QObject|QCoreApplication)[^\n]*"
       window "${symbols}")
list(LENGTH window count)
if(count GREATER 0)
  list(GET window 0 first)
  message(FATAL_ERROR "${PROGRAM} holds ${count} symbols of the window, such as:\n${first}")
endif()
