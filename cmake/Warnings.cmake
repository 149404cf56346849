# Warnings are errors on our own code only; third-party headers come in as SYSTEM.
function(quelvar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()
