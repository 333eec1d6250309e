# Debian packages built by CPack from the install rules: "quorvane" (the service component, no
# Qt) and "quorvane-manager" (the desktop manager, which needs the service package for the
# group and the directories). `scripts/package.sh` builds them.
set(QV_PACKAGE_CONTACT "The Quorvane Manager developers <maintainers@quorvane.example>")
set(QV_PACKAGE_COMPONENTS service)
set(QV_PACKAGE_NAMES quorvane)
if(TARGET QV_Manager)
  list(APPEND QV_PACKAGE_COMPONENTS manager)
  list(APPEND QV_PACKAGE_NAMES quorvane-manager)
endif()

# Each package carries its copyright and a Debian changelog.
foreach(component package IN ZIP_LISTS QV_PACKAGE_COMPONENTS QV_PACKAGE_NAMES)
  set(QV_PACKAGE ${package})
  set(changelog ${PROJECT_BINARY_DIR}/package-doc/${package}/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${changelog} @ONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  qv_install_compressed(${changelog} ${CMAKE_INSTALL_DATADIR}/doc/${package} ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QV_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL ${QV_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME quorvane)
# groupadd and useradd make the group and the service's user; polkitd lets that user power the
# computer off through logind (root needed no one's leave). libcurl is loaded when the first
# mail goes out.
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "passwd, polkitd")
set(CPACK_DEBIAN_SERVICE_PACKAGE_RECOMMENDS "libcurl4")
set(CPACK_DEBIAN_SERVICE_DESCRIPTION
    "UPS monitoring service
QVManager polls a UPS over a serial port or USB HID, turns every change of its
status into numbered events with configurable notifications (e-mail, instant
message, terminal broadcast, a program), counts down after a mains failure,
switches the UPS off and powers the host off, and serves the UPS to network
clients. With qvctl (administration from a shell) and qvupssim (a simulated
UPS).
.
Members of the group quorvane administer the UPS. While the service runs as
root they can act as root through it (the programs its events run, its power
commands and the files its settings name): add only trusted administrators.")
set(QV_DEBIAN_SCRIPTS postinst prerm postrm)
list(TRANSFORM QV_DEBIAN_SCRIPTS PREPEND ${PROJECT_SOURCE_DIR}/resources/debian/)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA ${QV_DEBIAN_SCRIPTS})

set(CPACK_DEBIAN_MANAGER_PACKAGE_NAME quorvane-manager)
set(CPACK_DEBIAN_MANAGER_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_MANAGER_PACKAGE_DEPENDS "quorvane (= ${PROJECT_VERSION}), pkexec")
set(CPACK_DEBIAN_MANAGER_DESCRIPTION
    "desktop tray manager for the Quorvane UPS service
QV_Manager shows the UPS's live readings in the desktop's tray, edits the
settings, the notifications of each event and the calendar of power-off tasks,
and, without the service, watches the UPS and powers the computer off itself.")

include(CPack)
