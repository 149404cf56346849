# The Windows build's third-party code, all from Debian packages of the build machine:
# CLI11 and nlohmann/json are header-only (their headers serve any target), GoogleTest is
# built from the sources Debian ships for that purpose. The build machine's /usr/include
# never goes on the cross compiler's path (its C library headers are glibc's): each header
# folder is linked into a folder of its own, and find_package() finds a small config of
# ours for it (CMake's package redirects folder is searched before anything else).

set(QUELVAR_DEBIAN_HEADERS ${CMAKE_BINARY_DIR}/debian-headers)

# quelvar_header_only_package(PACKAGE TARGET HEADER_FOLDER): PACKAGE's find_package() gives
# the interface target TARGET with /usr/include/HEADER_FOLDER as <HEADER_FOLDER/...>, at
# the version of the Debian package (its own version file answers).
function(quelvar_header_only_package package target folder)
  set(version_file /usr/share/cmake/${package}/${package}ConfigVersion.cmake)
  if(NOT IS_DIRECTORY /usr/include/${folder} OR NOT EXISTS ${version_file})
    message(FATAL_ERROR "${package} for the Windows build: /usr/include/${folder} or "
                        "${version_file} is missing (scripts/install-deps installs them)")
  endif()
  set(include_dir ${QUELVAR_DEBIAN_HEADERS}/${package})
  string(TOLOWER ${package} config_name)
  file(MAKE_DIRECTORY ${include_dir})
  file(CREATE_LINK /usr/include/${folder} ${include_dir}/${folder} SYMBOLIC)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${config_name}-config.cmake
"if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${include_dir}\")
endif()
")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${config_name}-config-version.cmake
       "include(\"${version_file}\")\n")
endfunction()

quelvar_header_only_package(CLI11 CLI11::CLI11 CLI)
quelvar_header_only_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann)

# GoogleTest and GoogleMock as static libraries of this build (GTest::gtest, GTest::gmock,
# ...), for the tests only.
function(quelvar_windows_googletest)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest for the Windows build: /usr/src/googletest is missing "
                        "(Debian's googletest package; scripts/install-deps installs it)")
  endif()
  set(INSTALL_GTEST OFF)
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()
