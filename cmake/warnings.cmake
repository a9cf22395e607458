# Strict warnings for the project's own targets; errors with QUELB_WERROR.
function(quelb_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QUELB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
