# The account service (component "service"): the executable, its catalogue folder, a system unit
# running it as its own system user with its database folder, and the configuration file it reads.
set(SERVICE_SRC ${CMAKE_CURRENT_SOURCE_DIR}/service)
set(SERVICE_OUT ${CMAKE_CURRENT_BINARY_DIR}/service)

configure_file(${SERVICE_SRC}/tmpfiles.conf ${SERVICE_OUT}/tmpfiles.conf @ONLY)
file(CONFIGURE OUTPUT ${SERVICE_OUT}/conffiles CONTENT "${KESTRIN_SERVICE_CONFIG}\n")

install(TARGETS kestrin-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/service/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrin-service
  COMPONENT service)
install(FILES ${SERVICE_SRC}/sysusers.conf DESTINATION lib/sysusers.d RENAME kestrin-service.conf
  COMPONENT service)
install(FILES ${SERVICE_OUT}/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME kestrin-service.conf
  COMPONENT service)
# The unit and the configuration file name places under the prefix, which is known only when
# installing (the packages use /usr, `cmake --install` what --prefix says).
install(CODE "
  set(SERVICE_SRC \"${SERVICE_SRC}\")
  set(KESTRIN_SERVICE_CONFIG \"${KESTRIN_SERVICE_CONFIG}\")
  set(KESTRIN_SERVICE_PORT \"${KESTRIN_SERVICE_PORT}\")
  set(BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${SERVICE_SRC}/install-configured.cmake\")
" COMPONENT service)
