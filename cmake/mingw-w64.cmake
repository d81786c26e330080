# Shared by the MinGW-w64 toolchain files: cross-compiling for Windows with Debian's
# MinGW-w64 compilers. The including file sets vorngl_mingw_processor first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${vorngl_mingw_processor})

set(vorngl_mingw_triplet ${vorngl_mingw_processor}-w64-mingw32)
set(CMAKE_C_COMPILER ${vorngl_mingw_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${vorngl_mingw_triplet}-g++)
set(CMAKE_RC_COMPILER ${vorngl_mingw_triplet}-windres)

# Headers and libraries from the MinGW-w64 sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${vorngl_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
