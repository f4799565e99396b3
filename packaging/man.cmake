# Manual pages: the prose is written in a light format (man/*.1.txt) and the option list is the
# program's own --help, so the page cannot list other options than the program.
function(kestrin_man_page program component)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1.txt)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DPROGRAM=$<TARGET_FILE:${program}> -DOUTPUT=${page}
      -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_SOURCE_DIR}/man/render-man.cmake
    DEPENDS ${program} ${source} ${CMAKE_CURRENT_SOURCE_DIR}/man/render-man.cmake
    COMMENT "Writing the manual page of ${program}")
  add_custom_target(man_${program} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

kestrin_man_page(kestrin desktop)
kestrin_man_page(kestrin-service service)
