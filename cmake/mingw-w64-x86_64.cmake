# 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64): the vorngl.exe that
# scripts/build-windows builds and the tests run under Wine.
set(vorngl_mingw_processor x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
