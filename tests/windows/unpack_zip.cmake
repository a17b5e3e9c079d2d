# Unpacks the Windows release ZIP and checks what a user finds in it:
#   cmake -DZIP=... -DDIR=... -DSOURCE_DIR=... -P unpack_zip.cmake
# one folder named after the ZIP, holding exactly zerthavel.exe, README.md
# and LICENSE.txt, the last two the same as the project's README and LICENSE.
foreach(variable ZIP DIR SOURCE_DIR)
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
set(expected ${folder}/LICENSE.txt ${folder}/README.md ${folder}/zerthavel.exe)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "the ZIP holds [${found}], not [${expected}]")
endif()

foreach(pair README.md:README.md LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 packed)
    file(SHA256 "${SOURCE_DIR}/${source}" want)
    file(SHA256 "${DIR}/${folder}/${packed}" got)
    if(NOT want STREQUAL got)
        message(FATAL_ERROR "${packed} in the ZIP is not the project's ${source}")
    endif()
endforeach()
file(SIZE "${DIR}/${folder}/zerthavel.exe" size)
message(STATUS "${folder}/: LICENSE.txt, README.md, zerthavel.exe (${size} bytes)")
