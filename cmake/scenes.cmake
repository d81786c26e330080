# The scenes of vorngl_scene_folders (CMakeLists.txt): for each program, its scene
# as objects, <program>_scene, that go into whatever links it, with the framework
# (vorngl_core). vorngl_programs names the programs.
set(vorngl_programs)
list(LENGTH vorngl_scene_folders entries)
math(EXPR last_entry "${entries} - 2")
foreach(index RANGE 0 ${last_entry} 2)
  list(GET vorngl_scene_folders ${index} program)
  math(EXPR folder_index "${index} + 1")
  list(GET vorngl_scene_folders ${folder_index} folder)
  file(GLOB scene_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${program}_scene OBJECT ${scene_sources})
  target_link_libraries(${program}_scene PUBLIC vorngl_core)
  list(APPEND vorngl_programs ${program})
endforeach()
