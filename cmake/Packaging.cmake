# Installation where Debian and freedesktop expect things, and a .deb made by
# CPack: `cmake --build build --target package`.
include(GNUInstallDirs)

install(TARGETS zerthavel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian installs man pages and changelogs gzipped, without timestamps.
foreach(document zerthavel.1 changelog)
    add_custom_command(
        OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${document}.gz
        COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/packaging/${document}' > '${CMAKE_CURRENT_BINARY_DIR}/${document}.gz'"
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${document}
        VERBATIM)
endforeach()
add_custom_target(documents ALL
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/zerthavel.1.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zerthavel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The desktop entry and the AppStream metadata carry one reverse-DNS id, the
# entry's file name: software centres match the two by it.
set(ZERTHAVEL_APP_ID org.example.Zerthavel)
install(FILES packaging/${ZERTHAVEL_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${ZERTHAVEL_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/zerthavel.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A native package: its one changelog is changelog.gz.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zerthavel)
set(CPACK_PACKAGE_VENDOR "The Zerthavel developers")
set(CPACK_PACKAGE_CONTACT "Zerthavel developers <zerthavel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spinning gold-lit cubes in an OpenGL window")
set(CPACK_PACKAGE_DESCRIPTION
    "Zerthavel opens one window and draws two cubes lit by two gold-toned
lights, turning them by one degree for every frame, with OpenGL's
fixed-function pipeline through GLU and freeglut. Esc quits, Up goes
full screen, Down comes back.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
