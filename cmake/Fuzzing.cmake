# libFuzzer targets are built in the normal tree whenever the compiler can link a
# -fsanitize=fuzzer program (clang; the asan preset uses it). Our code is then compiled with
# the fuzzer's coverage instrumentation, which the sanitizer runtimes serve when a program is
# not a fuzzer; the GCC presets build no fuzz targets.
include(CheckCXXSourceCompiles)

set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] QUELVAR_LIBFUZZER_SUPPORTED)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

option(QUELVAR_FUZZ "Build the libFuzzer targets" ${QUELVAR_LIBFUZZER_SUPPORTED})
if(QUELVAR_FUZZ AND NOT QUELVAR_LIBFUZZER_SUPPORTED)
  message(FATAL_ERROR "QUELVAR_FUZZ needs a compiler with libFuzzer (clang and its runtime)")
endif()
if(QUELVAR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# How long each fuzz target's CTest entry fuzzes after replaying its corpus: a short search
# on every test run, CI's included; a long one is a run by hand (docs/developing.md).
set(QUELVAR_FUZZ_SECONDS 10 CACHE STRING
    "Seconds that each fuzz target's test fuzzes after replaying its corpus")
