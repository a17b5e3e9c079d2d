# Reads app/key_bindings.tsv, the one list of the program's keys, and makes
# from it what the documents and the tests say of them:
#   ZERTHAVEL_KEYS_MAN       the manual's KEYS entries (troff)
#   ZERTHAVEL_KEYS_TEXT      the same as plain text, for the Windows README
#   ZERTHAVEL_KEYS_METAINFO  the AppStream description's list items
#   ZERTHAVEL_KEY_USAGE      the page's status line ("Esc: quit. ...")
#   ZERTHAVEL_KEY_ROWS_CXX   the rows as C++ initialisers, for key_bindings.h
# A change to the table configures the build again.
set(key_table ${PROJECT_SOURCE_DIR}/app/key_bindings.tsv)
if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${key_table})
endif()
file(STRINGS ${key_table} key_lines ENCODING UTF-8)

set(ZERTHAVEL_KEYS_MAN "")
set(ZERTHAVEL_KEYS_TEXT "")
set(ZERTHAVEL_KEYS_METAINFO "")
set(ZERTHAVEL_KEY_USAGE "")
set(ZERTHAVEL_KEY_ROWS_CXX "")
set(key_fields "([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)")
set(key_header "key\thandler\tcode\tx_keysym\tbuilds\tdoes\tbrief")
set(key_header_seen FALSE)
foreach(line IN LISTS key_lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    endif()
    if(NOT key_header_seen)
        if(NOT line STREQUAL key_header)
            message(FATAL_ERROR "${key_table}: the first row is not the header: ${key_header}")
        endif()
        set(key_header_seen TRUE)
        continue()
    endif()
    if(NOT line MATCHES "^${key_fields}$")
        message(FATAL_ERROR "${key_table}: not seven fields split by tabs: ${line}")
    endif()
    set(key ${CMAKE_MATCH_1})
    set(handler ${CMAKE_MATCH_2})
    set(code ${CMAKE_MATCH_3})
    set(keysym ${CMAKE_MATCH_4})
    set(builds ${CMAKE_MATCH_5})
    set(does "${CMAKE_MATCH_6}")
    set(brief "${CMAKE_MATCH_7}")
    if(NOT handler MATCHES "^(onKey|onSpecialKey)$")
        message(FATAL_ERROR "${key_table}: ${key}: no such handler: ${handler}")
    endif()

    string(SUBSTRING "${does}" 0 1 first)
    string(SUBSTRING "${does}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(REPLACE "×" "\\(mu" man_does "${first}${rest}")
    string(APPEND ZERTHAVEL_KEYS_MAN ".TP\n.B ${key}\n${man_does}.\n")

    # Padded to one column; the Windows README keeps to ASCII.
    string(LENGTH "${key}" key_length)
    math(EXPR padding "7 - ${key_length}")
    string(REPEAT " " ${padding} pad)
    string(REPLACE "×" "x" ascii_does "${does}")
    string(APPEND ZERTHAVEL_KEYS_TEXT "  ${key}${pad}${ascii_does}\n")

    string(APPEND ZERTHAVEL_KEYS_METAINFO "      <li>${key}: ${does}</li>\n")

    if(NOT ZERTHAVEL_KEY_USAGE STREQUAL "")
        string(APPEND ZERTHAVEL_KEY_USAGE " ")
    endif()
    string(APPEND ZERTHAVEL_KEY_USAGE "${key}: ${brief}.")

    string(APPEND ZERTHAVEL_KEY_ROWS_CXX
        "    {\"${key}\", KeyHandler::${handler}, ${code}, XK_${keysym}},\n")
endforeach()
if(ZERTHAVEL_KEY_ROWS_CXX STREQUAL "")
    message(FATAL_ERROR "${key_table}: no key bindings")
endif()
# The blocks end where the templates put their own line ends.
string(REGEX REPLACE "\n$" "" ZERTHAVEL_KEYS_MAN "${ZERTHAVEL_KEYS_MAN}")
string(REGEX REPLACE "\n$" "" ZERTHAVEL_KEYS_TEXT "${ZERTHAVEL_KEYS_TEXT}")
string(REGEX REPLACE "\n$" "" ZERTHAVEL_KEYS_METAINFO "${ZERTHAVEL_KEYS_METAINFO}")
