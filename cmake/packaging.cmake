# Installation into the FHS layout and the Debian package (scripts/package runs CPack).
#
#   /usr/bin/talvovpn, /usr/bin/talvovpn-cli      the programs
#   /usr/lib/talvovpn/libtalvovpn.so              the helper library (private to the programs)
#   /usr/lib/talvovpn/xray, sing-box              the cores at their pinned versions
#                                                 (scripts/cores; TALVO_CORES_DIR names them)
#   /usr/lib/talvovpn/libtalvo_http.so, libtalvo_xray_api.so, libtalvo_sftp.so,
#   libtalvo_signature.so
#                                                 modules the programs open on first use
#   /usr/share/talvovpn/assets/                   the pictures the programs read
#   /usr/share/applications/app.talvo.TalvoVPN.desktop   the menu entry
#   /usr/share/icons/hicolor/scalable/apps/app.talvo.TalvoVPN.svg
#   /usr/share/metainfo/app.talvo.TalvoVPN.metainfo.xml  AppStream
#   /usr/share/man/man1/talvovpn.1.gz, talvovpn-cli.1.gz
#   /usr/share/doc/talvovpn/copyright, changelog.gz
#
# TALVO_APP_ID (the top-level CMakeLists.txt) is the AppStream id: software centres and the
# Wayland app id (QGuiApplication::desktopFileName, set in src/app/main.cpp) name the program
# by it, so the desktop file, the icon and the metadata carry it too.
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
# The cores, so that an installed client connects as it is. sing-box's owner, mode and
# capability are the maintainer scripts' (packaging/debian/postinst): root:talvovpn 0750,
# cap_net_admin.
set(TALVO_CORES_DIR "" CACHE PATH "The folder of the xray and sing-box the package ships")
if(TALVO_CORES_DIR)
  install(PROGRAMS ${TALVO_CORES_DIR}/xray ${TALVO_CORES_DIR}/sing-box DESTINATION lib/talvovpn)
endif()
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/assets/ DESTINATION share/talvovpn/assets)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TALVO_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/cyber_talvo.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${TALVO_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TALVO_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# Debian's policy files: the copyright file, the changelog and the manual pages, the last two
# compressed as Debian wants them (gzip -9n: no name or time stamp, so the build repeats).
set(TALVO_PACKAGE_MAINTAINER "Talvo VPN developers <developers@talvo.app>"
    CACHE STRING "The package's maintainer: a name and an e-mail address")
set(package_docs ${CMAKE_BINARY_DIR}/package_docs)
# The cores' versions, named in the copyright file.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/cores.env)
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/cores.env core_versions REGEX "^(XRAY|SING_BOX)_VERSION=")
foreach(line ${core_versions})
  string(REGEX MATCH "^([A-Z_]+)=(.*)$" _ "${line}")
  set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${package_docs}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${package_docs}/changelog @ONLY)
set(compressed ${package_docs}/changelog.gz)
add_custom_command(OUTPUT ${package_docs}/changelog.gz
  COMMAND gzip -9n -c ${package_docs}/changelog > ${package_docs}/changelog.gz
  DEPENDS ${package_docs}/changelog VERBATIM)
foreach(page talvovpn.1 talvovpn-cli.1)
  add_custom_command(OUTPUT ${package_docs}/${page}.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/man/${page} > ${package_docs}/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/${page} VERBATIM)
  list(APPEND compressed ${package_docs}/${page}.gz)
  install(FILES ${package_docs}/${page}.gz DESTINATION share/man/man1)
endforeach()
add_custom_target(talvo_package_docs ALL DEPENDS ${compressed})
install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz DESTINATION share/doc/talvovpn)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvovpn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Talvo VPN service")
# Debian wants the lines of the long description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Connects through the keys of the Talvo VPN service, as a system proxy or as
a VPN that carries all traffic, through the Xray and sing-box cores it ships.
VPN mode is for the members of the system group talvovpn.")
set(CPACK_PACKAGE_CONTACT "${TALVO_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # talvovpn_1.4.7_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Libraries the programs link come from dpkg-shlibdeps; these are loaded at run time instead:
# Qt's platform plugins (X11, and Wayland, without which a Wayland desktop runs the window
# through Xwayland), the SVG and image plugins, and the proxy settings schema the helper
# library writes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts make the group (adduser) and give sing-box its capability (setcap).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, libqt6svg6, qt6-image-formats-plugins, gsettings-desktop-schemas, adduser, libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
