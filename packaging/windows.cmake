# What `cmake --install` of the Windows build puts in its folder, and therefore what the zip
# and the installer hold: the window and the two console programs in bin (the folder the
# installer puts on the PATH), and the user guide with its pictures, the messages and the
# licence in doc.
install(TARGETS quelvar quelvar-cli quelvar-module-sim RUNTIME DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md ${PROJECT_SOURCE_DIR}/docs/messages.md
        DESTINATION doc)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION doc)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION doc RENAME LICENSE.txt)
