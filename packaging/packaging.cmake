# The installed program: the binary, its launcher and start-folder copy, the menu entry, the icons,
# the AppStream metainfo, the man page, and the Debian package made from them by cpack.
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
configure_file(${OSC_PACKAGING_DIR}/osc-launcher.in ${CMAKE_CURRENT_BINARY_DIR}/osc-launcher @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/osc-launcher DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/seed-start-folder.sh
  DESTINATION ${CMAKE_INSTALL_DATADIR}/osc)
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/osc/start-folder
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

configure_file(${OSC_PACKAGING_DIR}/osc.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/${OSC_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${OSC_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${OSC_PACKAGING_DIR}/osc.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${OSC_APP_ID}.metainfo.xml
  @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${OSC_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
configure_file(${OSC_PACKAGING_DIR}/osc.1.in ${CMAKE_CURRENT_BINARY_DIR}/osc.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/osc.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB: the package osc, its library dependencies found by dpkg-shlibdeps, plus what the
# program starts or reads at run time: the X11 platform plugin, the condensed face of the window,
# the toolkit's Russian texts and xdg-open for the help page.
set(CPACK_PACKAGE_NAME osc)
set(CPACK_PACKAGE_VENDOR "The osc developers")
set(CPACK_PACKAGE_CONTACT "The osc developers <osc-scope@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-channel oscilloscope on the sound card's input")
set(CPACK_PACKAGE_DESCRIPTION "A two-channel oscilloscope for the desktop (Осциллограф): it draws the sound \
card's left and right inputs as traces on a black screen, with per-channel sensitivity and offset, seven \
timebases, a rising-edge trigger, calibrated peak-to-peak readouts and an archive of GIF snapshots.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/osc-scope/osc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core, fonts-dejavu-extra, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pipewire-pulse | pulseaudio")
include(CPack)
