# Installation where Debian and freedesktop expect things. The Debian package
# itself is built from debian/ (scripts/package.sh), which installs through
# these same rules.
include(GNUInstallDirs)

# debian/changelog is the project's one changelog; its newest entry names the
# version that project() declares.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^zerthavel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "debian/changelog's newest entry is not version ${PROJECT_VERSION}: ${newest_entry}")
endif()

# Debian's package build installs the copyright and the changelog itself
# (dh_installdocs, dh_installchangelogs), and turns this off so that the
# package holds one of each.
option(ZERTHAVEL_INSTALL_DOC_FILES "Install the copyright and the changelog into the doc folder" ON)

install(TARGETS zerthavel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian installs man pages and changelogs gzipped, without timestamps. The
# manual's KEYS section is made from the key table (KeyBindings.cmake).
configure_file(${PROJECT_SOURCE_DIR}/packaging/zerthavel.1.in
    ${CMAKE_CURRENT_BINARY_DIR}/zerthavel.1 @ONLY)
set(documents
    ${CMAKE_CURRENT_BINARY_DIR}/zerthavel.1
    ${PROJECT_SOURCE_DIR}/debian/changelog)
foreach(document IN LISTS documents)
    get_filename_component(name ${document} NAME)
    add_custom_command(
        OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz
        COMMAND sh -c "gzip -9n -c '${document}' > '${CMAKE_CURRENT_BINARY_DIR}/${name}.gz'"
        DEPENDS ${document}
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
configure_file(${PROJECT_SOURCE_DIR}/packaging/${ZERTHAVEL_APP_ID}.metainfo.xml.in
    ${CMAKE_CURRENT_BINARY_DIR}/${ZERTHAVEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${ZERTHAVEL_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/zerthavel.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
if(ZERTHAVEL_INSTALL_DOC_FILES)
    install(FILES debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
    # A native package: its one changelog is changelog.gz.
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
