# Where `cmake --install` puts each program and file, by the FHS. The programs find their files
# in the installed layout when they run from under /usr: settings in /etc/quorvane, events,
# schedule and histories in /var/lib/quorvane, logs in /var/log/quorvane (made by the package's
# maintainer scripts), the language files shipped here in /usr/share/quorvane.
# Two components: "service" (everything a headless server needs, no Qt) and "manager".
include(GNUInstallDirs)

# The directory systemd reads packaged units from on Debian 12; absolute, so outside the prefix.
set(QV_SYSTEMD_UNIT_DIR "/lib/systemd/system" CACHE PATH "Where the systemd unit is installed")
# Likewise the packaged udev rules.
set(QV_UDEV_RULES_DIR "/lib/udev/rules.d" CACHE PATH "Where the udev rules are installed")
set(QV_DATA_DIR "${CMAKE_INSTALL_DATADIR}/quorvane")

# Installs `source` compressed as Debian wants manual pages and changelogs: maximum compression,
# no name or time stamp in the header. Compressed when the tree is configured (again whenever
# the source changes).
function(qv_install_compressed source destination component)
  get_filename_component(name ${source} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/compressed/${destination}/${name}.gz)
  get_filename_component(folder ${compressed} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${compressed} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${compressed} DESTINATION ${destination} COMPONENT ${component})
endfunction()

install(TARGETS QVManager RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT service)
# qvupssim goes along: it lets an administrator try the service without a UPS, and is small.
install(TARGETS qvctl qvupssim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)
if(TARGET QV_Manager)
  install(TARGETS QV_Manager RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT manager)
endif()

# The manual pages.
qv_install_compressed(${PROJECT_SOURCE_DIR}/resources/man/QVManager.8 ${CMAKE_INSTALL_MANDIR}/man8
                      service)
foreach(page qvctl.1 qvupssim.1)
  qv_install_compressed(${PROJECT_SOURCE_DIR}/resources/man/${page} ${CMAKE_INSTALL_MANDIR}/man1
                        service)
endforeach()
if(TARGET QV_Manager)
  qv_install_compressed(${PROJECT_SOURCE_DIR}/resources/man/QV_Manager.1
                        ${CMAKE_INSTALL_MANDIR}/man1 manager)
endif()

file(GLOB QV_LANGUAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/languages/*.lng)
install(FILES ${QV_LANGUAGE_FILES} DESTINATION ${QV_DATA_DIR} COMPONENT service)

# The packaged unit: the same template that `QVManager /install` fills in, here for the
# installed service and its three directories (made by the package; "-": a missing one is the
# service's to report, in its own words).
set(EXEC_START "${CMAKE_INSTALL_FULL_SBINDIR}/QVManager")
set(READ_WRITE_PATHS "-/etc/quorvane -/var/lib/quorvane -/var/log/quorvane")
configure_file(${PROJECT_SOURCE_DIR}/resources/systemd/quorvane.service.in
               ${PROJECT_BINARY_DIR}/quorvane.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvane.service DESTINATION ${QV_SYSTEMD_UNIT_DIR}
        COMPONENT service)

# The group's access to the hidraw nodes of HID Power Device UPSes, so that the service polls
# them without root.
install(FILES ${PROJECT_SOURCE_DIR}/resources/udev/70-quorvane-hid-ups.rules
        DESTINATION ${QV_UDEV_RULES_DIR} COMPONENT service)

# The service's user may power the computer off, suspend and hibernate it through logind.
install(FILES ${PROJECT_SOURCE_DIR}/resources/polkit/50-quorvane-power.rules
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/rules.d COMPONENT service)

# The desktop entry, the icon and the polkit action that lets members of the group install the
# service from the manager go with the manager.
if(TARGET QV_Manager)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/quorvane-manager.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT manager)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/quorvane-manager.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT manager)
  # The manager installs the service through pkexec: the action names the installed service
  # program, the rule lets the group quorvane do it with their own password.
  configure_file(${PROJECT_SOURCE_DIR}/resources/polkit/org.quorvane.service.policy.in
                 ${PROJECT_BINARY_DIR}/org.quorvane.service.policy @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/org.quorvane.service.policy
          DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions COMPONENT manager)
  configure_file(${PROJECT_SOURCE_DIR}/resources/polkit/50-quorvane.rules.in
                 ${PROJECT_BINARY_DIR}/50-quorvane.rules @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/50-quorvane.rules
          DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/rules.d COMPONENT manager)
endif()
