# The Windows build (MinGW-w64 here, see cmake/mingw-w64-*.cmake; MSVC on Windows):
# the core against the system's <windows.h>, OpenGL and GLU, and nothing of the
# Linux build's X11 layer, EGL or tests.
# The virtual-key names the other systems are given, held against the system's own.
add_library(vorngl_core STATIC ${vorngl_core_sources} platform/virtual_keys_check.cpp)
target_link_libraries(vorngl_core PUBLIC vorngl_platform_api opengl32 glu32 gdi32)
include(${PROJECT_SOURCE_DIR}/cmake/scenes.cmake)

foreach(program IN LISTS vorngl_programs)
  # A GUI program: no console window opens with it.
  add_executable(${program} WIN32 app/main.cpp)
  target_link_libraries(${program} PRIVATE ${program}_scene)
  if(MINGW)
    # The C and C++ runtimes linked in, so that the program needs no DLL beyond the
    # system's own.
    target_link_options(${program} PRIVATE -static)
  elseif(MSVC)
    # The program's entry is main(), which the GUI subsystem does not look for itself.
    target_link_options(${program} PRIVATE /ENTRY:mainCRTStartup)
  endif()
endforeach()

# Windows programs that tests run under Wine. Each folder named in this list
# (relative to the source tree; -DVORNGL_WINDOWS_TEST_FOLDERS=a;b) holds a
# CMakeLists.txt that adds them, linking vorngl_core or vorngl_platform_api; the
# Linux build runs them (cmake/wine-tests.cmake says how).
set(VORNGL_WINDOWS_TEST_FOLDERS "" CACHE STRING
    "Folders of the source tree whose CMakeLists.txt adds Windows test programs")
foreach(folder IN LISTS VORNGL_WINDOWS_TEST_FOLDERS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_BINARY_DIR}/${folder})
endforeach()
