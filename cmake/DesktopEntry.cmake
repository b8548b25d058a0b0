# Run at install time (install(CODE) sets TDW_DESKTOP_IN and TDW_BINDIR): writes the launcher's desktop entry
# with the launcher's path under the prefix the install goes to, which `cmake --install --prefix` may change.
set(TDW_DESKTOP_EXEC "\"${CMAKE_INSTALL_PREFIX}/${TDW_BINDIR}/tidewise\"")
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TDW_DATADIR}/applications/tidewise.desktop")
configure_file("${TDW_DESKTOP_IN}" "${dest}" @ONLY)
message(STATUS "Installing: ${dest}")
