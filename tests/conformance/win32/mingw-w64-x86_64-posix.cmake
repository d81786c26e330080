# The 64-bit MinGW-w64 toolchain with its POSIX thread model: GoogleTest needs
# std::mutex, which the default (win32) thread model's C++ library lacks. Its
# threads library is linked statically with the rest.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/mingw-w64-x86_64.cmake)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
