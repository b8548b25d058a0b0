# Installs the build into a fresh prefix and checks the installed tree: the program folder with the programs
# and the shipped data, the start scripts on the bin path, the desktop entry (validated) and the icons.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVALIDATOR=desktop-file-validate -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(f share/tidewise/tdw share/tidewise/tidewise share/tidewise/tdw-dataserver share/tidewise/json.dat
          share/tidewise/world.dat share/tidewise/map.dat share/tidewise/danube.dat share/tidewise/objects.dat
          bin/tidewise bin/tdw bin/tdw-dataserver share/applications/tidewise.desktop share/icons/hicolor/48x48/apps/tidewise.png
          share/icons/hicolor/256x256/apps/tidewise.png)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND "${VALIDATOR}" "${PREFIX}/share/applications/tidewise.desktop"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR out MATCHES "error|warning")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
file(READ "${PREFIX}/share/applications/tidewise.desktop" entry)
if(NOT entry MATCHES "Exec=\"${PREFIX}/bin/tidewise\"")
  message(FATAL_ERROR "the desktop entry does not start the installed launcher:\n${entry}")
endif()
# The start scripts run their programs from the program folder: the stand-in server answers --help there.
execute_process(COMMAND "${PREFIX}/bin/tdw-dataserver" --help RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "Usage: tdw-dataserver")
  message(FATAL_ERROR "the start script does not reach its program folder: ${result} ${out} ${err}")
endif()
