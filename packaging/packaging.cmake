# The installed program: the binary, its launcher and start-folder copy, the menu entry, the icons,
# the AppStream metainfo and a man page for each command. The Debian package is built from this
# install by debian/ (dpkg-buildpackage), with the distribution's build flags and checks.
# Included from the top-level list (not a subdirectory), after the program's targets.

include(GNUInstallDirs)

set(OSC_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
# The icons: every PNG is drawn at build time from the one SVG artwork (ui/CMakeLists.txt, which
# also puts them in the window's resources).
foreach(size ${OSC_ICON_SIZES})
  install(FILES ${OSC_ICON_DIR}/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${OSC_APP_ID}.png)
endforeach()
install(FILES ${OSC_ICON_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${OSC_APP_ID}.svg)

install(TARGETS osc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(RELATIVE_PATH OSC_BIN_TO_PREFIX /prefix/${CMAKE_INSTALL_BINDIR} /prefix)
set(OSC_LAUNCHER ${OSC_PROGRAM}-launcher)
configure_file(${OSC_PACKAGING_DIR}/launcher.in ${CMAKE_CURRENT_BINARY_DIR}/${OSC_LAUNCHER} @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/${OSC_LAUNCHER} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/seed-start-folder.sh
  DESTINATION ${CMAKE_INSTALL_DATADIR}/${OSC_PROGRAM})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${OSC_PROGRAM}/start-folder
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

configure_file(${OSC_PACKAGING_DIR}/osc.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/${OSC_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${OSC_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${OSC_PACKAGING_DIR}/osc.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${OSC_APP_ID}.metainfo.xml
  @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${OSC_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
string(TOUPPER ${OSC_PROGRAM} OSC_PROGRAM_TITLE)
configure_file(${OSC_PACKAGING_DIR}/program.1.in ${CMAKE_CURRENT_BINARY_DIR}/${OSC_PROGRAM}.1 @ONLY)
configure_file(${OSC_PACKAGING_DIR}/launcher.1.in ${CMAKE_CURRENT_BINARY_DIR}/${OSC_LAUNCHER}.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${OSC_PROGRAM}.1 ${CMAKE_CURRENT_BINARY_DIR}/${OSC_LAUNCHER}.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
