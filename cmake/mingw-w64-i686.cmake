# 32-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-i686). Built, not run: on
# 32-bit x86 a window procedure is stdcall, so a wrong calling convention shows here.
set(vorngl_mingw_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
