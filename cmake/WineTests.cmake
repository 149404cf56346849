# The Windows test programs run under Wine (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR,
# scripts/wine-run), all in one prefix of the build tree: the fixture wine_prefix makes it
# before the first of them unless it is there (scripts/test removes it first, so that a
# test stage starts from a new one).
add_test(NAME wine_prefix
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run --make-prefix ${QUELVAR_WINE_PREFIX})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

# quelvar_wine_test(TARGET [DRIVER SCRIPT] [PROPERTIES...]): the GoogleTest program TARGET
# as one CTest test of the same name, run under Wine. One test a program rather than one a
# test case (gtest_discover_tests): a Wine start costs 0.1 s to over 1 s, more than most of
# our test cases. Measured on the first four programs (165 cases): 22-41 s as programs,
# 66-183 s as cases listed before the run (DISCOVERY_MODE PRE_TEST). A failing program's
# output names the failing cases.
#
# With DRIVER, the Python SCRIPT runs the program (its path the first argument) under Wine
# itself, on an X display of its own (Xvfb): for a program that makes windows, which Wine
# cannot make without a display, and whose tests need peers started beside it.
function(quelvar_wine_test target)
  set(command ${target})
  set(properties ${ARGN})
  if(ARGC GREATER 2 AND "${ARGV1}" STREQUAL "DRIVER")
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    find_program(QUELVAR_XVFB_RUN xvfb-run REQUIRED)
    # Colours as a desktop has them: the icons' pictures are compared pixel by pixel.
    set(command ${QUELVAR_XVFB_RUN} --auto-servernum "--server-args=-screen 0 1280x1024x24"
                ${Python3_EXECUTABLE} ${ARGV2} $<TARGET_FILE:${target}>)
    list(REMOVE_AT properties 0 1)
  endif()
  add_test(NAME ${target} COMMAND ${command})
  set_tests_properties(${target} PROPERTIES
    FIXTURES_REQUIRED wine_prefix TIMEOUT 300 ${properties})
endfunction()

# Every .exe of the build stands alone: no compiler runtime DLL is needed beside it.
add_test(NAME windows_imports
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/check-windows-imports ${CMAKE_BINARY_DIR})
