# What `cmake --install` puts on a Linux system, and so what the Debian
# package holds: the two programs, the desktop entry and its icons, the
# AppStream metainfo, the manual pages, the watch's service, its user and
# settings, and its alerting rules for Prometheus.
include(GNUInstallDirs)

# Where this system's systemd looks for units and sysusers.d entries.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_get_variable(systemd_unit_dir systemd systemdsystemunitdir)
  pkg_get_variable(systemd_sysusers_dir systemd sysusersdir)
endif()
if(NOT systemd_unit_dir)
  set(systemd_unit_dir /lib/systemd/system)
endif()
if(NOT systemd_sysusers_dir)
  set(systemd_sysusers_dir ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
endif()
set(QNDT_SYSTEMD_UNIT_DIR ${systemd_unit_dir} CACHE PATH "Where the watch's systemd unit goes")
set(QNDT_SYSUSERS_DIR ${systemd_sysusers_dir} CACHE PATH "Where the watch's sysusers.d entry goes")

set(linux ${CMAKE_CURRENT_LIST_DIR})
set(QNDT_APP_ID com.norvel.qndt)

install(TARGETS qndt qndt-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${linux}/${QNDT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux}/${QNDT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 256)
  install(FILES ${linux}/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME qndt.png)
endforeach()

# The manual pages: the window's written, with the build's version;
# qndt-cli's made from the help of the qndt-cli just built, so that it names
# exactly the commands and options the program takes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
configure_file(${linux}/qndt.1.in ${CMAKE_BINARY_DIR}/man/qndt.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/qndt-cli.1
                   COMMAND Python3::Interpreter ${linux}/manpage.py $<TARGET_FILE:qndt-cli> ${PROJECT_VERSION}
                           ${CMAKE_BINARY_DIR}/man/qndt-cli.1
                   DEPENDS qndt-cli ${linux}/manpage.py
                   COMMENT "Writing qndt-cli(1) from its help")
add_custom_target(qndt_manpages ALL DEPENDS ${CMAKE_BINARY_DIR}/man/qndt-cli.1)
install(FILES ${CMAKE_BINARY_DIR}/man/qndt.1 ${CMAKE_BINARY_DIR}/man/qndt-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The unit names the installed program and settings file.
configure_file(${linux}/qndt-watch@.service.in ${CMAKE_BINARY_DIR}/qndt-watch@.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qndt-watch@.service DESTINATION ${QNDT_SYSTEMD_UNIT_DIR})
install(FILES ${linux}/qndt-watch.sysusers DESTINATION ${QNDT_SYSUSERS_DIR} RENAME qndt-watch.conf)
install(FILES ${linux}/qndt-watch.default DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME qndt-watch)
install(FILES ${CMAKE_SOURCE_DIR}/docs/watch-alerts.yml DESTINATION ${CMAKE_INSTALL_DATADIR}/qndt)
