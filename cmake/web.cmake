# The web build (Emscripten, through emcmake or scripts/build-web): each program (the
# framework with its scene, see vorngl_scene_folders) on the web layer (platform/web)
# as <program>.js and <program>.wasm, shown by the project's own page, <program>.html,
# beside them. Nothing of the Linux build's layers or tests is configured.
#
# Debian's emcc links the legacy GL emulation with acorn, which a Node other than
# Debian's finds only through NODE_PATH: every link names Debian's shared modules.
set(VORNGL_WEB_NODE_PATH /usr/share/nodejs CACHE PATH "Where emcc's Node finds acorn")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${VORNGL_WEB_NODE_PATH})

add_subdirectory(platform/win32_model)
# The model's keyboard names keys by X's keysyms, whose numbers xkbcommon's header
# holds: that one header (a list of numbers, no library) comes from the system, alone,
# as Emscripten's sysroot has none and the system's include folder is not the page's.
set(keysym_header /usr/include/xkbcommon/xkbcommon-keysyms.h)
if(NOT EXISTS ${keysym_header})
  message(FATAL_ERROR "${keysym_header} is missing (Debian's libxkbcommon-dev)")
endif()
file(COPY ${keysym_header} DESTINATION ${PROJECT_BINARY_DIR}/keysyms/xkbcommon)
target_include_directories(vorngl_win32_model PRIVATE ${PROJECT_BINARY_DIR}/keysyms)
add_subdirectory(platform/decisions)
add_subdirectory(platform/web)

add_library(vorngl_core STATIC ${vorngl_core_sources})
target_link_libraries(vorngl_core PUBLIC vorngl_platform_api)
include(${PROJECT_SOURCE_DIR}/cmake/scenes.cmake)

# The program's blocking loop runs as it is: the calls that wait for the page unwind
# it (ASYNCIFY), and since none of them is reached through a function pointer, no
# indirect call is instrumented. The unwound stack of the deepest wait (a box inside
# OpenRenderWindow) fits in the default 4 KiB.
set(VORNGL_WEB_PROGRAM_OPTIONS -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1)
# The programs whose scenes Emscripten's emulation can draw: vorngl_columns uses
# display lists and glColorMaterial, which it has not.
set(web_programs vorngl vorngl_skeleton)
foreach(program IN LISTS web_programs)
  add_executable(${program} platform/web/program_main.cpp)
  target_link_libraries(${program} PRIVATE ${program}_scene vorngl_web)
  target_link_options(${program} PRIVATE ${VORNGL_WEB_PROGRAM_OPTIONS})
  configure_file(platform/web/page/program.html.in ${PROJECT_BINARY_DIR}/${program}.html @ONLY)
endforeach()

# The benchmark's peer (scripts/bench --web).
if(VORNGL_BENCH AND EXISTS ${PROJECT_SOURCE_DIR}/bench/web/CMakeLists.txt)
  add_subdirectory(bench/web)
endif()

# The conformance suite, built for the page (tests/conformance/web), when the build
# has tests; the Linux build runs it in headless Chromium (cmake/web-tests.cmake).
if(BUILD_TESTING)
  add_subdirectory(tests/conformance/web)
endif()
