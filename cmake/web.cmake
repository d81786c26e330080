# The web build (Emscripten, through emcmake or scripts/build-web): the core on the web
# layer (platform/web) as vorngl.js and vorngl.wasm, shown by the project's own page,
# vorngl.html, beside them. Nothing of the Linux build's layers or tests is configured.
#
# Debian's emcc links the legacy GL emulation with acorn, which a Node other than
# Debian's finds only through NODE_PATH: every link names Debian's shared modules.
set(VORNGL_WEB_NODE_PATH /usr/share/nodejs CACHE PATH "Where emcc's Node finds acorn")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${VORNGL_WEB_NODE_PATH})

add_subdirectory(platform/win32_model)
add_subdirectory(platform/decisions)
add_subdirectory(platform/web)

add_library(vorngl_core STATIC ${vorngl_core_sources})
target_link_libraries(vorngl_core PUBLIC vorngl_platform_api)

# The program's blocking loop runs as it is: the calls that wait for the page unwind
# it (ASYNCIFY), and since none of them is reached through a function pointer, no
# indirect call is instrumented. The unwound stack of the deepest wait (a box inside
# OpenRenderWindow) fits in the default 4 KiB.
set(VORNGL_WEB_PROGRAM_OPTIONS -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1)
add_executable(vorngl platform/web/program_main.cpp)
target_link_libraries(vorngl PRIVATE vorngl_core vorngl_web)
target_link_options(vorngl PRIVATE ${VORNGL_WEB_PROGRAM_OPTIONS})
configure_file(platform/web/page/vorngl.html ${PROJECT_BINARY_DIR}/vorngl.html COPYONLY)

# The conformance suite, built for the page (tests/conformance/web), when the build
# has tests; the Linux build runs it in headless Chromium (cmake/web-tests.cmake).
if(BUILD_TESTING)
  add_subdirectory(tests/conformance/web)
endif()
