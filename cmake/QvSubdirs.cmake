# qv_add_child_dirs(): adds every direct sub-folder of the current folder that has a CMakeLists.txt,
# so parts of the tree can be added without editing their parent.
include_guard(GLOBAL)
function(qv_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
