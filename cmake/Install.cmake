# cmake --install: the program folder under the prefix's share folder (the programs, the shipped data and
# the skins), small start scripts on the prefix's bin path that start the launcher and the viewer in that
# folder, a desktop entry for the launcher and its icon in the hicolor theme. The default prefix is the
# user's ~/.local: the launcher updates its program folder in place, so the folder must be the user's.
include(GNUInstallDirs)
set(TDW_INSTALL_FOLDER "${CMAKE_INSTALL_DATADIR}/tidewise")

install(TARGETS tdw tidewise tdw-dataserver RUNTIME DESTINATION "${TDW_INSTALL_FOLDER}")
# The data files the programs read at run time, in the program folder (the run command's check reads the list).
set(TDW_SHIPPED_DATA json.dat world.dat objects.dat map.dat danube.dat changelog.rtf land-10m.json)
list(TRANSFORM TDW_SHIPPED_DATA PREPEND "${TDW_PROGRAM_DIR}/" OUTPUT_VARIABLE shipped_files)
install(FILES ${shipped_files} DESTINATION "${TDW_INSTALL_FOLDER}")
install(DIRECTORY "${TDW_PROGRAM_DIR}/skins_brindlewick" DESTINATION "${TDW_INSTALL_FOLDER}")
# No private update key is installed, unless a demonstration install asks for the key made for this build
# (TDW_INSTALL_UPDATE_KEY): then it goes beside the stand-in server, readable by its owner alone. Otherwise the
# installed server signs with the key its --update-key option names. A build given TDW_UPDATE_PUBKEY has no
# key to install.
if(TDW_INSTALL_UPDATE_KEY AND TDW_UPDATE_PRIVATE_KEY_FILE)
  install(FILES "${TDW_PROGRAM_DIR}/${TDW_UPDATE_KEY_NAME}" DESTINATION "${TDW_INSTALL_FOLDER}"
          PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

# The start scripts (also one for the stand-in data server) find the program folder relative to themselves,
# so the installed tree can be moved. They leave the working folder as it is: the programs find their folder
# by their own file, and a relative path given to them means what it means to the caller.
file(RELATIVE_PATH tdw_folder_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${TDW_INSTALL_FOLDER}")
foreach(program tidewise tdw tdw-dataserver)
  set(TDW_START_PROGRAM "${program}")
  set(TDW_PROGRAM_FOLDER_FROM_BIN "${tdw_folder_from_bin}")
  configure_file("${PROJECT_SOURCE_DIR}/data/desktop/start.sh.in" "${PROJECT_BINARY_DIR}/desktop/bin/${program}" @ONLY)
  install(PROGRAMS "${PROJECT_BINARY_DIR}/desktop/bin/${program}" DESTINATION "${CMAKE_INSTALL_BINDIR}")
endforeach()

# The desktop entry starts the launcher through its start script, by the path under the prefix of the
# install (a path with a blank is quoted, as desktop entries want).
install(CODE "set(TDW_DESKTOP_IN \"${PROJECT_SOURCE_DIR}/data/desktop/tidewise.desktop.in\")
set(TDW_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(TDW_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(TDW_WM_CLASS \"${TDW_WM_CLASS}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake\")")
foreach(size ${TDW_ICON_SIZES})
  install(FILES "${PROJECT_BINARY_DIR}/desktop/icons/${size}/tidewise.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
