# `cpack -G DEB` in the build folder: kestrin and kestrin-service, with stripped executables, and
# their debug symbols in kestrin-dbgsym and kestrin-service-dbgsym.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrin)
# Installed with DESTDIR under /usr, so that the service's absolute /etc file lands in the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrin <support@kestrintodo.com>")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Library dependencies come from the executables themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The executables' debug information moves to the -dbgsym packages; the executables are stripped.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME kestrin)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "Kestrin待办 desktop to-do application
A to-do list with a calendar (lunar dates and holidays), notes, a four-quadrant matrix, pomodoro,
check-ins and anniversaries, a floating ball, tray icon and global hotkeys.")
# Besides the libraries: Chinese glyphs, emoji, a Secret Service for the sign-in token, and a
# D-Bus session.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-noto-color-emoji, dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, xdg-utils")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME kestrin-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "Kestrin account service
The service the Kestrin application signs in to and syncs with: accounts, synced documents,
uploaded pictures and catalogues over HTTP(S), in SQLite or PostgreSQL. Runs as a sandboxed
system unit listening on loopback.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "systemd-sysusers, systemd-tmpfiles")
set(CPACK_DEBIAN_SERVICE_PACKAGE_SUGGESTS "sqlite3, postgresql")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  ${SERVICE_SRC}/postinst ${SERVICE_SRC}/prerm ${SERVICE_SRC}/postrm ${SERVICE_OUT}/conffiles)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
