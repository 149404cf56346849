# The Windows packages (`cpack` in build/windows): a zip of the installation's folder, and
# an installer made by NSIS (Debian's makensis) that installs into Program Files, puts its
# bin folder on the PATH and uninstalls from Windows' list of programs.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME quelvar)
set(CPACK_PACKAGE_VENDOR "The Quelvar team")
set(CPACK_PACKAGE_CONTACT "The Quelvar team <support@quelvar.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "firmware loader for S-record images over UDP or a serial bootloader")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/copyright)
# quelvar-1.0.0.1-win64.zip and .exe; the zip's files sit in a folder of the same name.
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_INSTALL_DIRECTORY Quelvar)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quelvar)
# The installer's title and the Start-menu folder: Quelvar.
set(CPACK_NSIS_PACKAGE_NAME Quelvar)
set(CPACK_NSIS_DISPLAY_NAME "Quelvar ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_CONTACT "support@quelvar.example")
set(CPACK_NSIS_URL_INFO_ABOUT https://quelvar.example/)
# The installer is a 64-bit program like the ones it installs (Wine without its 32-bit
# half runs it, and it writes the 64-bit registry and Program Files).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# A new version replaces an installed one: its uninstaller runs first.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The Start-menu folder holds the window (bin\quelvar.exe) and the user guide; the list of
# programs shows the window's icon.
set(CPACK_PACKAGE_EXECUTABLES quelvar Quelvar)
set(CPACK_NSIS_MENU_LINKS doc/user-guide.md "Quelvar user guide")
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\quelvar.exe)
# CPack's uninstaller removes the key Software\<vendor>\Quelvar but not the vendor's key
# above it; this hook runs after that removal (and names no icons of ours).
set(CPACK_NSIS_DELETE_ICONS_EXTRA
    "DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")

# The PATH page. CPack's page offers no PATH, the current user's or every user's, and a
# silent install (/S) takes the page's default: our copy of the page (found through
# CPACK_MODULE_PATH) has "every user" chosen, so /S puts bin on the system PATH too. The
# uninstaller takes it off again, from the PATH the install chose.
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
# The values reach CPack as written here (backslashes and quotes of NSIS commands).
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
