# The Debian package (`cpack` in a build tree, or scripts/package). Its runtime
# dependencies are read off the built programs (dpkg-shlibdeps); the one added by hand is
# the tool that the post-install step runs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelvar)
set(CPACK_PACKAGE_VENDOR "The Quelvar team")
set(CPACK_PACKAGE_CONTACT "The Quelvar team <support@quelvar.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "firmware loader for S-record images over UDP or a serial bootloader")
# The extended description; CPack indents it and marks its empty lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quelvar loads a Motorola S-record firmware file (S0, S3, S5 and S7 records)
into an embedded module, over the network (one UDP datagram per record,
port 11) or through the module's serial bootloader (115200 bit/s, 8N1).

The desktop window shows every step with an icon, a status line, a progress
bar and a time-stamped log. quelvar-cli runs the same upload for scripts and
production lines, with JSON output and exit codes, and quelvar-module-sim
stands in for a module to try it out.

The package gives quelvar and quelvar-cli the cap_net_bind_service
capability, so that an ordinary user can bind UDP port 11.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quelvar.example/)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
