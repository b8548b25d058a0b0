# Keys and constants shared by the viewer, the launcher, the packing tool and the stand-in server.
# They are settings of the build; the defaults point everything at the stand-in server on loopback.
set(TDW_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
set(TDW_PROGRAM_DIR "${PROJECT_BINARY_DIR}/progdir" CACHE PATH "Program folder: programs and shipped data files")

set(TDW_CONTAINER_KEY "tidewisechartcontainer" CACHE STRING "Key of the encrypted data containers (22 lower-case letters)")
set(TDW_USER_KEY "c7d2e91f04ab36e8" CACHE STRING "Client key sent as userkey with every request")
set(TDW_FEED_KEY_FALLBACK "0x5A" CACHE STRING "Snapshot unscrambling byte used when the derivation from the user key yields zero")
set(TDW_REPLY_BYTE "0xA7" CACHE STRING "Fixed byte that unscrambles information-script replies and live datagrams")
set(TDW_LASTLOGIN_CONSTANT "0x2F6B1D93" CACHE STRING "Constant of the lastlogin.ini check value")
set(TDW_DEFAULT_USER "demo" CACHE STRING "Account name used when tdw.ini has none")
set(TDW_HTTP_PORT "8617" CACHE STRING "HTTP port of the stand-in data server")
set(TDW_UDP_PORT "55702" CACHE STRING "UDP port of the live positions")
set(TDW_PRIMARY_SERVER "127.0.0.1:8617" CACHE STRING "Primary data server (host[:port])")
set(TDW_BACKUP_SERVER "127.0.0.1:8617" CACHE STRING "Backup data server (host[:port])")
set(TDW_UPDATE_SERVER "127.0.0.1:8617" CACHE STRING "Update server (host[:port])")
set(TDW_TILE_SERVER "127.0.0.1:8617" CACHE STRING "Tile server (host[:port]) of the three tile sources")
set(TDW_UPDATE_PUBKEY "" CACHE STRING "Ed25519 public key (hex) that update lists must be signed with; empty = generated for the build")

file(MAKE_DIRECTORY "${TDW_GENERATED_DIR}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/tdw_build_settings.h.in" "${TDW_GENERATED_DIR}/tdw_build_settings.h" @ONLY)
