# Our own code is built with the usual warnings. They are errors where
# QUELVAR_WARNINGS_AS_ERRORS is on (the presets and CI); a plain configure, as packagers do
# it with their own compiler and flags, keeps them warnings. Third-party headers come in as
# SYSTEM.
option(QUELVAR_WARNINGS_AS_ERRORS "Treat compiler warnings in Quelvar's own code as errors" OFF)

function(quelvar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUELVAR_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
