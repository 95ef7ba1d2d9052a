# Install layout: the programs, their libraries and the data files they read sit in one folder,
# as in the build tree, so an installed tree runs in place (RPATH $ORIGIN, files beside the program).
include_guard(GLOBAL)
include(GNUInstallDirs)
set(QV_INSTALL_DIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Folder (below the prefix) of the programs, libraries and data files")

# qv_install(<target>...): programs and shared libraries go into the one folder.
function(qv_install)
  install(TARGETS ${ARGN}
          RUNTIME DESTINATION ${QV_INSTALL_DIR}
          LIBRARY DESTINATION ${QV_INSTALL_DIR})
endfunction()

# qv_install_files(<file>...): data files beside the programs.
function(qv_install_files)
  install(FILES ${ARGN} DESTINATION ${QV_INSTALL_DIR})
endfunction()
