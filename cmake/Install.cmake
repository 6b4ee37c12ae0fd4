# Installing like a Linux game: `make install PREFIX=...` and `make deb` (CPack). The program
# finds the installed package as ../share/vorkatt/vorkatt.dat from its own folder, so the tree
# below the prefix is what it relies on.
include(GNUInstallDirs)

install(TARGETS vorkatt vorkatt-assets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VORKATT_PACKAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorkatt)
install(FILES dist/vorkatt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${VORKATT_ICON_FOLDER}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The manual pages and the AppStream file carry the version from project().
set(VORKATT_APPSTREAM_ID io.github.vorkatt.Vorkatt)
foreach(page vorkatt.6 vorkatt-assets.1)
    configure_file(dist/${page} ${CMAKE_BINARY_DIR}/dist/${page} @ONLY)
endforeach()
configure_file(dist/${VORKATT_APPSTREAM_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/dist/${VORKATT_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/vorkatt.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/dist/vorkatt-assets.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/dist/${VORKATT_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# make deb: a Debian package installed below /usr. The library dependencies come from the
# programs themselves (dpkg-shlibdeps); the fonts are found through fontconfig at run time, so
# their packages are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorkatt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vorkatt developers <vorkatt@users.noreply.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra, libgl1-mesa-dri")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tracked-tank physics demo")
# The long description; CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vorkatt is an interactive 3D physics demo: one tank, with a hull, a turret
and two tracks hinged to the hull, drives over a heightmap terrain. Every
contact between a track and the ground is driven along the hull.

Steer each track, turn the turret and brake with the keyboard or a
joystick, orbit and zoom the camera, drag any body with the mouse, and
switch stencil shadows, a debug view and the physics pause.")
set(CPACK_STRIP_FILES ON)
include(CPack)
