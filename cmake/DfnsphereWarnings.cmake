# Applies the project's warning flags to one of our own targets.
function(dfnsphere_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
  if(DFNSPHERE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
