# Windows programs tested under Wine, from the Linux build (included by tests/).
#
# The Windows trees are built as part of this build, so that `cmake --build` keeps
# them current: VORNGL_WINDOWS_BUILD_DIR (64-bit, every target, run by the tests)
# and build-windows-i686 (the core compiled only, for the calling convention).
# scripts/build-windows builds the same two trees.
#
# For a test that runs a Windows program:
#   add_test(NAME my_test COMMAND ${VORNGL_WINE_RUN} [--window-manager]
#            ${VORNGL_WINDOWS_BUILD_DIR}/path/to/program.exe ARGS...)
#   vorngl_wine_test_properties(my_test)
# VORNGL_WINE_RUN runs the program in the shared prefix on a private Xvfb (with
# openbox when asked) and exits with its status. The Windows programs themselves
# are added on the Windows side: a folder named in VORNGL_WINDOWS_TEST_FOLDERS
# (cmake/windows.cmake), passed to the Windows configure.
option(VORNGL_WINE_TESTS "Build vorngl.exe with MinGW-w64 and test it under Wine" ON)
if(NOT VORNGL_WINE_TESTS)
  return()
endif()

# Without Wine or the MinGW-w64 compilers the Linux build goes on without the Windows
# trees and their tests; the next configure after they are installed brings them in.
# VORNGL_WINE_TESTS_MISSING names what was missing (scripts/test refuses a build
# without them).
find_program(VORNGL_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine)
set(windows_tests_missing)
if(NOT VORNGL_WINE64)
  list(APPEND windows_tests_missing wine64)
endif()
foreach(compiler x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++)
  string(MAKE_C_IDENTIFIER ${compiler} compiler_id)
  find_program(VORNGL_FOUND_${compiler_id} ${compiler})
  mark_as_advanced(VORNGL_FOUND_${compiler_id})
  if(NOT VORNGL_FOUND_${compiler_id})
    list(APPEND windows_tests_missing ${compiler})
  endif()
endforeach()
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  list(APPEND windows_tests_missing /usr/src/googletest)
endif()
set(VORNGL_WINE_TESTS_MISSING "${windows_tests_missing}" CACHE INTERNAL "What the Windows tests lack")
if(windows_tests_missing)
  string(JOIN ", " missing_text ${windows_tests_missing})
  message(NOTICE "Windows tests left out (no ${missing_text}): scripts/test installs what they need "
                 "(windows_*_packages in scripts/lib/packages.sh) and runs them")
  set(VORNGL_WINE_TESTS OFF)
  return()
endif()

set(VORNGL_WINDOWS_BUILD_DIR ${PROJECT_SOURCE_DIR}/build-windows CACHE PATH
    "Where the 64-bit Windows tree is built (scripts/build-windows uses the same)")

include(ExternalProject)
ExternalProject_Add(vorngl_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${VORNGL_WINDOWS_BUILD_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VORNGL_WINDOWS_BUILD_DIR}/vorngl.exe ${VORNGL_WINDOWS_BUILD_DIR}/vorngl_skeleton.exe)
# Only the core: under make, through $(MAKE) so that it shares the jobs of this build.
if(CMAKE_GENERATOR MATCHES "Make")
  set(i686_build_command $(MAKE) vorngl_core vorngl_scene)
else()
  set(i686_build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --target vorngl_core vorngl_scene)
endif()
ExternalProject_Add(vorngl_windows_i686
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_SOURCE_DIR}/build-windows-i686
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${i686_build_command}
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND "")
# The tests run the framework with the skeleton's own scene, as on Linux
# (harness/locations.h).
set(VORNGL_WINDOWS_PROGRAM ${VORNGL_WINDOWS_BUILD_DIR}/vorngl_skeleton.exe)

# The private prefix: made once with wineboot -i, reused by later runs of the suite.
# Anything else that runs Windows programs here uses the same prefix, the same
# marker and lock (tests/win32/make-wine-prefix) and the RESOURCE_LOCK wine-prefix.
set(VORNGL_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(VORNGL_WINE_RUN ${PROJECT_SOURCE_DIR}/tests/win32/wine-run ${VORNGL_WINE64} ${VORNGL_WINE_PREFIX})
add_test(NAME wine_prefix
         COMMAND ${PROJECT_SOURCE_DIR}/tests/win32/make-wine-prefix ${VORNGL_WINE64} ${VORNGL_WINE_PREFIX})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine LABELS wine TIMEOUT 300)

# Tests under Wine share the prefix and its wineserver, so they run one at a time,
# after the prefix is made. vorngl_wine_test_properties(TEST...) for tests added by
# name; vorngl_wine_discovered_tests(LIST LABEL...) for the tests that
# gtest_discover_tests(... TEST_LIST LIST) finds, which also get these labels (its
# own PROPERTIES cannot hold a list of labels).
set(vorngl_wine_test_properties FIXTURES_REQUIRED wine RESOURCE_LOCK wine-prefix)
function(vorngl_wine_test_properties)
  set_tests_properties(${ARGN} PROPERTIES ${vorngl_wine_test_properties})
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS wine)
endfunction()
function(vorngl_wine_discovered_tests list)
  set(labels wine ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list}_wine_properties.cmake)
  string(JOIN " " properties ${vorngl_wine_test_properties})
  file(WRITE ${script} "set_tests_properties(\${${list}} PROPERTIES ${properties} LABELS \"${labels}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
