# Installs the build into a fresh prefix and checks the installed tree: the program folder with the programs
# and the shipped data, the start scripts on the bin path, the desktop entry (validated) and the icons.
# the skins, no private key (unless asked for), no path of the build or source tree in the programs, and what
# the start scripts pass on.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DVALIDATOR=desktop-file-validate -P install_check.cmake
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
# Every skin of the sources with the arrows its style sheet names, in the folder the viewer reads.
file(GLOB skins RELATIVE "${SOURCE_DIR}/data/skins" "${SOURCE_DIR}/data/skins/*.qss")
if(NOT skins)
  message(FATAL_ERROR "no skins under ${SOURCE_DIR}/data/skins")
endif()
foreach(f ${skins} arrow-down.png)
  if(NOT EXISTS "${PREFIX}/share/tidewise/skins_brindlewick/${f}")
    message(FATAL_ERROR "skin file not installed: share/tidewise/skins_brindlewick/${f}")
  endif()
endforeach()
# No private update key, unless the build asked for a demonstration install: then the key made for the build
# lies beside the installed server, for its owner alone.
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" key_wanted REGEX "^TDW_INSTALL_UPDATE_KEY:BOOL=(ON|TRUE|1|YES)$")
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" given_key REGEX "^TDW_UPDATE_PUBKEY:STRING=.+")
file(GLOB_RECURSE installed_keys "${PREFIX}/*.key")
set(key "${PREFIX}/share/tidewise/update_signing.key")
if(key_wanted AND NOT given_key)
  if(NOT EXISTS "${key}")
    message(FATAL_ERROR "TDW_INSTALL_UPDATE_KEY is set, but the update signing key is not installed beside the server")
  endif()
  execute_process(COMMAND stat -c %a "${key}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode STREQUAL "600")
    message(FATAL_ERROR "the installed update signing key has mode ${mode}, not 600")
  endif()
elseif(installed_keys)
  message(FATAL_ERROR "the install carries a private key: ${installed_keys}")
endif()
# The installed programs look for their data beside themselves alone: they name neither the build nor the
# source tree, not even in their debug information.
find_program(STRINGS_TOOL strings REQUIRED)
foreach(program tdw-dataserver tdw tidewise)
  execute_process(COMMAND "${STRINGS_TOOL}" -a "${PREFIX}/share/tidewise/${program}" OUTPUT_VARIABLE text
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strings ${program} failed: ${result}")
  endif()
  foreach(tree "${BUILD_DIR}" "${SOURCE_DIR}")
    string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" pattern "${tree}")
    string(REGEX MATCHALL "[^\n]*${pattern}[^\n]*" named "${text}")
    foreach(line IN LISTS named)
      # The sanitizers record the source file of every check they compile in, whatever the prefix maps say;
      # a sanitizer build is never what users install, and a source file is no folder a program looks in.
      if(SANITIZED AND line MATCHES "^${pattern}/[^ ]*\\.(c|cc|cpp|cxx|h|hh|hpp)$")
        continue()
      endif()
      message(FATAL_ERROR "the installed ${program} names the tree ${tree}: ${line}")
    endforeach()
  endforeach()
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
# The start script reaches its program; an update folder that is not there is an error, not an empty list.
execute_process(COMMAND "${PREFIX}/bin/tdw-dataserver" --help RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "Usage: tdw-dataserver")
  message(FATAL_ERROR "the start script does not reach its program folder: ${result} ${out} ${err}")
endif()
execute_process(COMMAND "${PREFIX}/bin/tdw-dataserver" --update-folder "${PREFIX}/no-such-folder"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
if(result EQUAL 0 OR NOT err MATCHES "no-such-folder does not exist")
  message(FATAL_ERROR "the stand-in server took an update folder that is not there: ${result} ${out} ${err}")
endif()
