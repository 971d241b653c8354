# Installation into the FHS layout and the Debian package (scripts/package runs CPack).
#
#   /usr/bin/talvovpn, /usr/bin/talvovpn-cli      the programs
#   /usr/lib/talvovpn/libtalvovpn.so              the helper library (private to the programs)
#   /usr/lib/talvovpn/libtalvo_http.so, libtalvo_xray_api.so, libtalvo_sftp.so,
#   libtalvo_signature.so
#                                                 modules the programs open on first use
#   /usr/share/talvovpn/assets/                   the pictures the programs read
#   /usr/share/applications/talvovpn.desktop      the menu entry
#   /usr/share/icons/hicolor/scalable/apps/talvovpn.svg
#   /usr/share/metainfo/talvovpn.metainfo.xml     AppStream
#
# The installed program finds the library there and works in a per-user folder (see
# src/platform/installed_layout.h); the paths below and that class go together.
install(TARGETS talvovpn talvovpn-cli RUNTIME DESTINATION bin)
install(TARGETS talvovpn_native LIBRARY DESTINATION lib/talvovpn)
# Found there by ModuleLoader (bin/../lib/talvovpn).
install(TARGETS talvo_http talvo_xray_api talvo_sftp LIBRARY DESTINATION lib/talvovpn)
if(TARGET talvo_signature)
  install(TARGETS talvo_signature LIBRARY DESTINATION lib/talvovpn)
endif()
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/assets/ DESTINATION share/talvovpn/assets)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/talvovpn.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/cyber_talvo.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME talvovpn.svg)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/talvovpn.metainfo.xml DESTINATION share/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvovpn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Talvo VPN service")
set(CPACK_PACKAGE_DESCRIPTION
    "Connects through the keys of the Talvo VPN service, as a system proxy or as a VPN that
carries all traffic. Drives the Xray and sing-box cores, which are installed separately.")
set(CPACK_PACKAGE_CONTACT "Talvo VPN developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # talvovpn_1.4.7_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Libraries the programs link come from dpkg-shlibdeps; these are loaded at run time instead:
# Qt's platform plugins (X11, and Wayland, without which a Wayland desktop runs the window
# through Xwayland), the SVG and image plugins, and the proxy settings schema the helper
# library writes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, libqt6svg6, qt6-image-formats-plugins, gsettings-desktop-schemas")
include(CPack)
