# Cross build for 64-bit Windows with Debian's mingw-w64 (the "posix" compilers, whose
# thread model gives std::thread). Every program is linked statically, the C++ and GCC
# runtimes and winpthreads included, so that an .exe runs with nothing beside it. Test
# programs run under Wine through scripts/wine-run, in a prefix of the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELVAR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${QUELVAR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${QUELVAR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${QUELVAR_MINGW_TRIPLE}-windres)

# Libraries, headers and packages from the mingw-w64 tree only: none of the build machine's
# own (its headers are glibc's). The header-only Debian packages the Windows build uses
# come in through cmake/WindowsDependencies.cmake.
set(CMAKE_FIND_ROOT_PATH /usr/${QUELVAR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

get_filename_component(QUELVAR_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QUELVAR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELVAR_SOURCE_ROOT}/scripts/wine-run ${QUELVAR_WINE_PREFIX})
