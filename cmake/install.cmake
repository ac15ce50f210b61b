# `cmake --install`: the program into bin/, with what a Linux desktop needs to list and show it:
# its desktop entry, its icon at the hicolor theme's sizes and its AppStream metainfo, all named
# by the application identifier. Identifier, name and version come from the package itself.
include(GNUInstallDirs)

file(READ "${PROJECT_SOURCE_DIR}/src/package/package.hpp" package_header)
foreach(field IN ITEMS Identifier ProductName Version)
  if(NOT package_header MATCHES "k${field} = \"([^\"]+)\"")
    message(FATAL_ERROR "install: no k${field} in src/package/package.hpp")
  endif()
  string(TOUPPER "${field}" upper)
  set(ZORVEL_${upper} "${CMAKE_MATCH_1}")
endforeach()

add_subdirectory("${PROJECT_SOURCE_DIR}/tools/hicolor-icons" "${PROJECT_BINARY_DIR}/tools/hicolor-icons")

# The hicolor theme's sizes from 16 to 512 px.
set(ZORVEL_ICON_SIZES 16 24 32 48 64 128 256 512)
set(linux_dir "${PROJECT_BINARY_DIR}/linux")
set(icon_outputs "")
foreach(size IN LISTS ZORVEL_ICON_SIZES)
  list(APPEND icon_outputs "${linux_dir}/hicolor/${size}x${size}/apps/${ZORVEL_IDENTIFIER}.png")
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND hicolor-icons "${PROJECT_SOURCE_DIR}/icons/icon.ico" "${PROJECT_SOURCE_DIR}/icons/icon.png"
          "${ZORVEL_IDENTIFIER}" "${linux_dir}/hicolor" ${ZORVEL_ICON_SIZES}
  DEPENDS hicolor-icons "${PROJECT_SOURCE_DIR}/icons/icon.ico" "${PROJECT_SOURCE_DIR}/icons/icon.png"
  COMMENT "Making the hicolor icons"
  VERBATIM)
add_custom_target(linux_desktop_files ALL DEPENDS ${icon_outputs})

# The entry's Exec is the installed program's absolute path, known only when it is installed:
# configuring leaves its placeholder in place for the install step.
set(ZORVEL_EXEC "@ZORVEL_EXEC@")
configure_file("${PROJECT_SOURCE_DIR}/linux/zorvel-tune.desktop.in"
               "${linux_dir}/${ZORVEL_IDENTIFIER}.desktop.in" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/linux/zorvel-tune.metainfo.xml.in"
               "${linux_dir}/${ZORVEL_IDENTIFIER}.metainfo.xml" @ONLY)

install(TARGETS zorvel-tune RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(CODE "
  set(zorvel_entry_template [[${linux_dir}/${ZORVEL_IDENTIFIER}.desktop.in]])
  set(zorvel_entry_staged [[${linux_dir}/installed/${ZORVEL_IDENTIFIER}.desktop]])
  set(zorvel_entry_destination [[${CMAKE_INSTALL_DATADIR}/applications]])
  set(zorvel_bindir [[${CMAKE_INSTALL_BINDIR}]])
  set(zorvel_program [[$<TARGET_FILE_NAME:zorvel-tune>]])")
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/install_desktop_entry.cmake")
install(FILES "${linux_dir}/${ZORVEL_IDENTIFIER}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(DIRECTORY "${linux_dir}/hicolor/" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
