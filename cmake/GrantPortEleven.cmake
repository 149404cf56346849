# Run by `cmake --install` after the programs are in place (QUELVAR_PORT_PROGRAMS): gives
# them cap_net_bind_service, so that an ordinary user can bind UDP port 11. Only root can;
# anyone else is told how. Staged installs (DESTDIR, a package being made) are left alone:
# the package's own post-install step gives the capability on the target machine.
if(NOT "$ENV{DESTDIR}" STREQUAL "" OR CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  return()
endif()

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(QUELVAR_SETCAP setcap PATHS /usr/sbin /sbin)
list(JOIN QUELVAR_PORT_PROGRAMS " " programs)
if(NOT uid STREQUAL "0" OR NOT QUELVAR_SETCAP)
  message(STATUS "Uploads over the network bind UDP port 11, which needs a capability; "
                 "give it with: sudo setcap cap_net_bind_service=+ep ${programs}")
  return()
endif()
foreach(program IN LISTS QUELVAR_PORT_PROGRAMS)
  execute_process(COMMAND ${QUELVAR_SETCAP} cap_net_bind_service=+ep ${program}
                  RESULT_VARIABLE failed)
  if(failed)
    message(WARNING "Could not give ${program} the cap_net_bind_service capability; "
                    "uploads over the network need it to bind UDP port 11")
  else()
    message(STATUS "Capability cap_net_bind_service given to ${program}")
  endif()
endforeach()
