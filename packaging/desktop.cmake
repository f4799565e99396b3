# The desktop application (component "desktop") installed like a Linux application: the
# executable, the desktop entry, the icon in the hicolor theme and the AppStream metainfo, in their
# XDG places.

set(KESTRIN_APP_ID com.kestrintodo.app)
set(PACKAGING_OUT ${CMAKE_CURRENT_BINARY_DIR})
set(KESTRIN_ICON_SIZES 16 24 32 48 64 128 256 512)

set(EXEC kestrin)
configure_file(${KESTRIN_APP_ID}.desktop.in ${PACKAGING_OUT}/${KESTRIN_APP_ID}.desktop @ONLY)
string(TIMESTAMP KESTRIN_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${KESTRIN_APP_ID}.metainfo.xml.in ${PACKAGING_OUT}/${KESTRIN_APP_ID}.metainfo.xml @ONLY)

# The icon at each size, scaled from the one application image the tray and the windows use.
# (icon_sizes is built in host/.)
set(ICON_FILES)
foreach(size ${KESTRIN_ICON_SIZES})
  list(APPEND ICON_FILES ${PACKAGING_OUT}/icons/${size}x${size}/apps/${KESTRIN_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${ICON_FILES}
  COMMAND icon_sizes ${PROJECT_SOURCE_DIR}/host/resources/logo.png ${PACKAGING_OUT}/icons ${KESTRIN_APP_ID}
    ${KESTRIN_ICON_SIZES}
  DEPENDS icon_sizes ${PROJECT_SOURCE_DIR}/host/resources/logo.png
  COMMENT "Scaling the application icon for the hicolor theme")
add_custom_target(app_icons ALL DEPENDS ${ICON_FILES})

install(TARGETS kestrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(FILES ${PACKAGING_OUT}/${KESTRIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT desktop)
install(FILES ${PACKAGING_OUT}/${KESTRIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT desktop)
install(DIRECTORY ${PACKAGING_OUT}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
  COMPONENT desktop)
