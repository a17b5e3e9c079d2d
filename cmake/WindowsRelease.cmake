# The Windows release: a ZIP with the program, a short text for its users
# and the licence, made by CPack:  cmake --build build/windows --target package
#   -> zerthavel-<version>-windows-x86_64.zip, unpacking to a folder of that name.
install(TARGETS zerthavel RUNTIME DESTINATION .)
# README.txt, with this version and the keys in it and Windows' line ends
# (CRLF), which older editors there need to show its lines. configure_file
# ends the template's own lines so, not those within a value.
string(REPLACE "\n" "\r\n" ZERTHAVEL_KEYS_TEXT "${ZERTHAVEL_KEYS_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt
    ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
# Windows opens a file by its extension.
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zerthavel)
set(CPACK_PACKAGE_VENDOR "The Zerthavel developers")
# Named by the machine it runs on, as Windows names it x86_64 or AMD64.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" zerthavel_arch)
if(zerthavel_arch STREQUAL "amd64")
    set(zerthavel_arch x86_64)
endif()
set(CPACK_PACKAGE_FILE_NAME zerthavel-${PROJECT_VERSION}-windows-${zerthavel_arch})
# Debug information stays in the build tree's .exe.
set(CPACK_STRIP_FILES ON)
include(CPack)
