# Unpacks the Windows release ZIP and checks what a user finds in it:
#   cmake -DZIP=... -DDIR=... -DSOURCE_DIR=... -DREADME=... -DVERSION=... -P unpack_zip.cmake
# one folder named after the ZIP, holding exactly zerthavel.exe, README.txt
# and LICENSE.txt: README.txt is README (packaging/windows-readme.txt made
# for VERSION) with Windows' line ends (CRLF), LICENSE.txt the project's
# LICENSE.
foreach(variable ZIP DIR SOURCE_DIR README VERSION)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()
if(NOT EXISTS "${ZIP}")
    message(FATAL_ERROR "no release ZIP at ${ZIP}")
endif()

file(REMOVE_RECURSE "${DIR}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${DIR}")
get_filename_component(folder "${ZIP}" NAME_WLE)

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
list(SORT found)
set(expected ${folder}/LICENSE.txt ${folder}/README.txt ${folder}/zerthavel.exe)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "the ZIP holds [${found}], not [${expected}]")
endif()

# The users' text: every line ended by CRLF, and, with those made LF again,
# the project's text with the version and the keys filled in (README).
file(READ "${README}" want)
# (Read as hex bytes: file(READ) as text drops the CRs.)
file(READ "${DIR}/${folder}/README.txt" bytes HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
string(REPLACE "0d 0a " "" without_crlf "${bytes}")
string(REGEX MATCH "^(.. )*0a " bare_line_end "${without_crlf}")
if(bare_line_end OR NOT bytes MATCHES "0d 0a $")
    message(FATAL_ERROR "README.txt in the ZIP has a line that does not end with CRLF")
endif()
file(READ "${DIR}/${folder}/README.txt" got)
string(REPLACE "\r\n" "\n" got "${got}")
if(NOT got STREQUAL want)
    message(FATAL_ERROR "README.txt in the ZIP is not packaging/windows-readme.txt for version ${VERSION} (${README})")
endif()

file(SHA256 "${SOURCE_DIR}/LICENSE" want)
file(SHA256 "${DIR}/${folder}/LICENSE.txt" got)
if(NOT want STREQUAL got)
    message(FATAL_ERROR "LICENSE.txt in the ZIP is not the project's LICENSE")
endif()
file(SIZE "${DIR}/${folder}/zerthavel.exe" size)
message(STATUS "${folder}/: LICENSE.txt, README.txt, zerthavel.exe (${size} bytes)")
