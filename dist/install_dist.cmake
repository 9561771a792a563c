# Run by `cmake --install`, when the prefix is known (also one given with
# --prefix): writes the systemd unit with the installed zevo-api's path and
# puts it and the PAM file where systemd and PAM read them. DESTDIR is
# honoured by file(INSTALL).
#
# Set before this script runs: ZEVO_UNIT_TEMPLATE, ZEVO_UNIT_OUTPUT,
# ZEVO_PAM_FILE, ZEVO_SYSTEMD_UNITDIR ("" for PREFIX/lib/systemd/system).
set(prefix "${CMAKE_INSTALL_PREFIX}")
# The GNU rule: /usr keeps its configuration in /etc, other prefixes in
# PREFIX/etc.
if(prefix STREQUAL "/usr")
  set(sysconfdir "/etc")
else()
  set(sysconfdir "${prefix}/etc")
endif()

set(ZEVO_API "${prefix}/bin/zevo-api")
configure_file("${ZEVO_UNIT_TEMPLATE}" "${ZEVO_UNIT_OUTPUT}" @ONLY)
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(unitdir "${ZEVO_SYSTEMD_UNITDIR}")
if(unitdir STREQUAL "")
  set(unitdir "${prefix}/lib/systemd/system")
endif()
file(INSTALL "${ZEVO_UNIT_OUTPUT}" DESTINATION "${unitdir}"
  FILE_PERMISSIONS ${readable})
file(INSTALL "${ZEVO_PAM_FILE}" DESTINATION "${sysconfdir}/pam.d" FILE_PERMISSIONS ${readable})
