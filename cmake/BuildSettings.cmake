# Keys and constants shared by the viewer, the launcher, the packing tool and the stand-in server.
# They are settings of the build; the defaults point everything at the stand-in server on loopback.
set(TDW_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
set(TDW_PROGRAM_DIR "${PROJECT_BINARY_DIR}/progdir" CACHE PATH "Program folder: programs and shipped data files")

set(TDW_CONTAINER_KEY "tidewisechartcontainer" CACHE STRING "Key of the encrypted data containers (22 lower-case letters)")
set(TDW_USER_KEY "c7d2e91f04ab36e8" CACHE STRING "Client key sent as userkey with every request")
set(TDW_FEED_KEY_FALLBACK "0x5A" CACHE STRING "Snapshot unscrambling byte used when the derivation from the user key yields zero")
set(TDW_REPLY_BYTE "0xA7" CACHE STRING "Fixed byte that unscrambles information-script replies and live datagrams")
set(TDW_TRACK_COORD_MASK "0x3C5A96E1" CACHE STRING "32-bit mask of the latitudes and longitudes in track replies")
set(TDW_TRACK_MOTION_MASK "0x5AA5" CACHE STRING "16-bit mask of the courses and speeds in track replies")
set(TDW_LASTLOGIN_CONSTANT "0x2F6B1D93" CACHE STRING "Constant of the lastlogin.ini check value")
set(TDW_DEFAULT_USER "demo" CACHE STRING "Account name used when tdw.ini has none")
set(TDW_HTTP_PORT "8617" CACHE STRING "HTTP port of the stand-in data server")
set(TDW_UDP_PORT "55702" CACHE STRING "UDP port of the live positions")
set(TDW_PRIMARY_SERVER "127.0.0.1:8617" CACHE STRING "Primary data server (host[:port])")
set(TDW_BACKUP_SERVER "127.0.0.1:8617" CACHE STRING "Backup data server (host[:port])")
set(TDW_UPDATE_SERVER "127.0.0.1:8617" CACHE STRING "Update server (host[:port])")
set(TDW_TILE_SERVER "127.0.0.1:8617" CACHE STRING "Tile server (host[:port]) of the two street-map tile sources")
set(TDW_SAT_TILE_SERVER "127.0.0.1:8617" CACHE STRING "Satellite tile server (host[:port]); a %d in it becomes the server number 0 to 3")
set(TDW_HOME_PAGE "http://127.0.0.1:8617" CACHE STRING "Address of the product's web site (http or https); the online manual is a page under it")
set(TDW_UPDATE_PUBKEY "" CACHE STRING "Ed25519 public key (hex) that update lists must be signed with; empty = generated for the build")

# The X11 window class of both programs' windows, which the desktop entry's StartupWMClass names.
set(TDW_WM_CLASS "tidewise")

file(MAKE_DIRECTORY "${TDW_GENERATED_DIR}" "${TDW_PROGRAM_DIR}")

# Update lists are signed. Without a public key given for the build, a key pair is made once for this build
# folder: the public key goes into the settings header, the private key stays in the build folder (never in
# the sources) for the stand-in server and the tests. A release build sets TDW_UPDATE_PUBKEY and keeps its
# private key elsewhere. An install carries no private key: whoever had one could sign lists that every copy
# of that package installs. A demonstration install may put the build's key beside its stand-in server.
option(TDW_INSTALL_UPDATE_KEY "Install the build's private update key beside the stand-in server (demonstrations only)" OFF)
set(TDW_UPDATE_KEY_DIR "${PROJECT_BINARY_DIR}/update-keys")
set(TDW_UPDATE_PRIVATE_KEY_FILE "")
set(TDW_UPDATE_KEY_NAME "update_signing.key")
if(TDW_UPDATE_PUBKEY STREQUAL "")
  set(priv_file "${TDW_UPDATE_KEY_DIR}/update_signing.key")
  set(pub_file "${TDW_UPDATE_KEY_DIR}/update_signing.pub")
  if(NOT EXISTS "${priv_file}" OR NOT EXISTS "${pub_file}")
    try_run(keygen_run keygen_compiled
      SOURCES "${PROJECT_SOURCE_DIR}/cmake/ed25519_keygen.c"
      LINK_LIBRARIES OpenSSL::Crypto
      COMPILE_OUTPUT_VARIABLE keygen_compile_log
      RUN_OUTPUT_VARIABLE keygen_out)
    if(NOT keygen_compiled OR NOT keygen_run EQUAL 0)
      message(FATAL_ERROR "Could not generate the update signing key pair:\n${keygen_compile_log}")
    endif()
    string(STRIP "${keygen_out}" keygen_out)
    if(NOT keygen_out MATCHES "^([0-9a-f]+) ([0-9a-f]+)$")
      message(FATAL_ERROR "Unexpected key generator output: ${keygen_out}")
    endif()
    file(MAKE_DIRECTORY "${TDW_UPDATE_KEY_DIR}")
    file(CHMOD "${TDW_UPDATE_KEY_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    file(WRITE "${priv_file}" "${CMAKE_MATCH_1}\n")
    file(CHMOD "${priv_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
    file(WRITE "${pub_file}" "${CMAKE_MATCH_2}\n")
  endif()
  # A copy beside the stand-in server in the build's program folder, where the server run from the build
  # looks for it (an install has it only with TDW_INSTALL_UPDATE_KEY).
  configure_file("${priv_file}" "${TDW_PROGRAM_DIR}/${TDW_UPDATE_KEY_NAME}" COPYONLY)
  file(CHMOD "${TDW_PROGRAM_DIR}/${TDW_UPDATE_KEY_NAME}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
  file(READ "${pub_file}" generated_pub)
  string(STRIP "${generated_pub}" TDW_UPDATE_PUBKEY_EFFECTIVE)
  set(TDW_UPDATE_PRIVATE_KEY_FILE "${priv_file}")
else()
  set(TDW_UPDATE_PUBKEY_EFFECTIVE "${TDW_UPDATE_PUBKEY}")
endif()
if(NOT TDW_UPDATE_PUBKEY_EFFECTIVE MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "TDW_UPDATE_PUBKEY must be an Ed25519 public key in hexadecimal (64 digits)")
endif()
string(LENGTH "${TDW_UPDATE_PUBKEY_EFFECTIVE}" pub_len)
if(NOT pub_len EQUAL 64)
  message(FATAL_ERROR "TDW_UPDATE_PUBKEY must be an Ed25519 public key in hexadecimal (64 digits)")
endif()

configure_file("${PROJECT_SOURCE_DIR}/cmake/tdw_build_settings.h.in" "${TDW_GENERATED_DIR}/tdw_build_settings.h" @ONLY)
