# The Windows program as Windows users expect it: the project's icon and a
# version resource in the .exe, no console window, and no DLLs needed but
# Windows' own.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE ZERTHAVEL_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
set(ZERTHAVEL_ICON ${PROJECT_SOURCE_DIR}/packaging/zerthavel.ico)
configure_file(${PROJECT_SOURCE_DIR}/packaging/zerthavel.rc.in ${PROJECT_BINARY_DIR}/zerthavel.rc @ONLY)
target_sources(zerthavel PRIVATE ${PROJECT_BINARY_DIR}/zerthavel.rc)
# The resource compiler does not report the icon it reads as a dependency.
set_property(SOURCE ${PROJECT_BINARY_DIR}/zerthavel.rc APPEND PROPERTY OBJECT_DEPENDS ${ZERTHAVEL_ICON})

# A GUI program: started from Explorer it opens no console window. The
# entry point stays main (MinGW's start-up code calls it for GUI programs
# too; MSVC's must be told).
set_target_properties(zerthavel PROPERTIES WIN32_EXECUTABLE ON)
if(MSVC)
    target_link_options(zerthavel PRIVATE /ENTRY:mainCRTStartup)
elseif(MINGW)
    # libstdc++, libgcc and the stack protector's libssp linked in.
    target_link_options(zerthavel PRIVATE -static)
endif()
