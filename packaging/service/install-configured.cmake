# Install-time part of the service's installation (see service.cmake): writes the unit and, unless
# one is there already, the configuration file, naming the places of this installation.
set(KESTRIN_BINDIR "${CMAKE_INSTALL_PREFIX}/${BINDIR}")
set(KESTRIN_SERVICE_SHARE "${CMAKE_INSTALL_PREFIX}/${DATADIR}/kestrin-service")

set(unit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system/kestrin-service.service")
message(STATUS "Installing: ${unit}")
configure_file("${SERVICE_SRC}/kestrin-service.service.in" "${unit}" @ONLY)

# An operator's edited configuration is never replaced by a reinstallation.
set(config "$ENV{DESTDIR}${KESTRIN_SERVICE_CONFIG}")
if(EXISTS "${config}")
  message(STATUS "Keeping: ${config}")
else()
  message(STATUS "Installing: ${config}")
  configure_file("${SERVICE_SRC}/kestrin-service.conf.in" "${config}" @ONLY)
endif()
