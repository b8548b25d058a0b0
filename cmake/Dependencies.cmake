# Every library the project uses, found once for all targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus Test)
find_package(CURL 7.88 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(cJSON 1.7.15 REQUIRED CONFIG)          # target "cjson", header <cjson/cJSON.h>
find_package(Boost 1.74 REQUIRED COMPONENTS regex)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(LibArchive 3.6 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)
if(TDW_TESTS)
  find_package(GTest 1.12 REQUIRED CONFIG)
endif()
if(TDW_BENCH)
  find_package(benchmark 1.7 REQUIRED CONFIG)
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO   REQUIRED IMPORTED_TARGET cairo>=1.16)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)  # the data build's picture tool frees its font cache at exit
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib>=0.11)  # always through this target: its defines fix the class layout
if(TDW_TESTS)
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle>=3.7)  # tests only: an independent Twofish/CFB for checks
  pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)       # tests only: an independent reader of .xls files
endif()

# libmcrypt ships neither a .pc file nor a CMake config.
find_path(MCRYPT_INCLUDE_DIR mcrypt.h REQUIRED)
find_library(MCRYPT_LIBRARY NAMES mcrypt REQUIRED)
add_library(mcrypt::mcrypt UNKNOWN IMPORTED)
set_target_properties(mcrypt::mcrypt PROPERTIES
  IMPORTED_LOCATION "${MCRYPT_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${MCRYPT_INCLUDE_DIR}")
