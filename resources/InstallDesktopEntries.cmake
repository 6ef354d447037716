# SPDX-License-Identifier: GPL-3.0-or-later
# Runs at install time, when the prefix is known (cmake --install --prefix
# included): the desktop entries start the program by its installed path, so
# the menu finds it also where its folder is not on PATH (~/.local/bin).
# Expects QUENDRIX_RESOURCES, QUENDRIX_STAGE, QUENDRIX_BINDIR, QUENDRIX_DATADIR.
foreach(dir IN ITEMS QUENDRIX_BINDIR QUENDRIX_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(${dir}_FULL "${${dir}}")
  else()
    set(${dir}_FULL "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(program "${QUENDRIX_BINDIR_FULL}/quendrix")
# TryExec takes the path as it is, but for the backslashes of the string.
string(REPLACE "\\" "\\\\" QUENDRIX_PROGRAM "${program}")
# The Exec key's quoting: characters the key reserves within double quotes,
# then the backslashes a desktop file's string doubles.
if(program MATCHES "[] \t\n\"'\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" program "${program}")
  string(REPLACE "\"" "\\\\\"" program "${program}")
  string(REPLACE "`" "\\\\`" program "${program}")
  string(REPLACE "$" "\\\\$" program "${program}")
  set(program "\"${program}\"")
endif()
set(QUENDRIX_EXEC "${program}")
foreach(entry IN ITEMS io.github.quendrix.quendrix io.github.quendrix.quendrix.folder)
  configure_file("${QUENDRIX_RESOURCES}/${entry}.desktop.in" "${QUENDRIX_STAGE}/${entry}.desktop" @ONLY)
  file(INSTALL "${QUENDRIX_STAGE}/${entry}.desktop" DESTINATION "${QUENDRIX_DATADIR_FULL}/applications")
endforeach()
