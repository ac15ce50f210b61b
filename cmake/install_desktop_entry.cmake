# Runs at install time: writes the desktop entry with the installed program's absolute path in
# Exec and installs it. The path is that of the final prefix, as `cmake --install --prefix` or
# the configured prefix gives it; a DESTDIR only stages the files and stays out of the entry.
# Set before it runs: zorvel_entry_template, zorvel_entry_staged, zorvel_entry_destination (under
# the prefix), zorvel_bindir (under the prefix, or absolute), zorvel_program (the file name).
if(IS_ABSOLUTE "${zorvel_bindir}")
  set(program "${zorvel_bindir}/${zorvel_program}")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${zorvel_bindir}/${zorvel_program}")
endif()
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "install: a desktop entry cannot start a program whose path has a line break: ${program}")
endif()

# Exec's own quoting: an argument with a reserved character goes in double quotes, with ", `, $
# and \ escaped; a literal % is %%; then the key file escapes each backslash once more.
set(exec "${program}")
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")

file(READ "${zorvel_entry_template}" entry)
string(REPLACE "@ZORVEL_EXEC@" "${exec}" entry "${entry}")
file(WRITE "${zorvel_entry_staged}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${zorvel_entry_destination}" TYPE FILE
     FILES "${zorvel_entry_staged}")
