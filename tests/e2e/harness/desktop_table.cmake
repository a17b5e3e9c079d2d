# Reads desktops.tsv, the one table of desktops, and nothing else does.
#
# Included by the tests' CMakeLists: writes the rows as C++ (desktop_rows.inc
# in the build tree, included by desktop.h; ZERTHAVEL_DESKTOP_ROWS_DIR names
# its folder) and lists the names of the desktops every run covers
# (ZERTHAVEL_EVERY_RUN_DESKTOPS), of the others (ZERTHAVEL_OTHER_DESKTOPS),
# and of all those with a window manager (ZERTHAVEL_MANAGED_DESKTOPS). The
# table is read again when it changes.
#
# Run as a script, prints the columns asked for, by name, a line per desktop
# and a tab between them ("-" where a cell is empty), for the scripts:
#   cmake -DCOLUMNS=name,packages -P tests/e2e/harness/desktop_table.cmake
set(desktop_table ${CMAKE_CURRENT_LIST_DIR}/desktops.tsv)
# The table's columns, in order; their meaning is in its header.
set(desktop_columns name label packages helpers own_x frames placement down resize alt_f4
    every_run note)
list(LENGTH desktop_columns desktop_column_count)
file(STRINGS ${desktop_table} desktop_lines REGEX "^[^#]")

# Sets <column> for each column of the row, from its line.
macro(desktop_row line)
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL desktop_column_count)
        message(FATAL_ERROR "desktops.tsv: ${count} columns instead of "
            "${desktop_column_count} in: ${line}")
    endif()
    foreach(column IN LISTS desktop_columns)
        list(FIND desktop_columns ${column} index)
        list(GET fields ${index} ${column})
    endforeach()
endmacro()

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
    string(REPLACE "," ";" wanted "${COLUMNS}")
    if(NOT wanted)
        message(FATAL_ERROR "COLUMNS: which of ${desktop_columns}, comma-separated")
    endif()
    foreach(column IN LISTS wanted)
        if(NOT column IN_LIST desktop_columns)
            message(FATAL_ERROR "desktops.tsv has no column '${column}' (it has ${desktop_columns})")
        endif()
    endforeach()
    set(out "")
    foreach(line IN LISTS desktop_lines)
        desktop_row("${line}")
        set(cells "")
        foreach(column IN LISTS wanted)
            list(APPEND cells "${${column}}")
        endforeach()
        list(JOIN cells "\t" cells)
        string(APPEND out "${cells}\n")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${out}")
    return()
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${desktop_table})

function(desktop_flag value out)
    if(value STREQUAL "yes")
        set(${out} true PARENT_SCOPE)
    elseif(value STREQUAL "no")
        set(${out} false PARENT_SCOPE)
    else()
        message(FATAL_ERROR "desktops.tsv: '${value}' where yes or no belongs")
    endif()
endfunction()

function(desktop_text value out)
    if(value STREQUAL "-")
        set(value "")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

set(rows "// Made from tests/e2e/harness/desktops.tsv by desktop_table.cmake.\n")
set(ZERTHAVEL_EVERY_RUN_DESKTOPS "")
set(ZERTHAVEL_OTHER_DESKTOPS "")
set(ZERTHAVEL_MANAGED_DESKTOPS "")
foreach(line IN LISTS desktop_lines)
    desktop_row("${line}")
    if(every_run STREQUAL "yes")
        list(APPEND ZERTHAVEL_EVERY_RUN_DESKTOPS ${name})
    elseif(every_run STREQUAL "no")
        list(APPEND ZERTHAVEL_OTHER_DESKTOPS ${name})
    else()
        message(FATAL_ERROR "desktops.tsv: every_run of ${name} is '${every_run}'")
    endif()
    if(NOT placement STREQUAL "none")
        list(APPEND ZERTHAVEL_MANAGED_DESKTOPS ${name})
    endif()
    # The packages are the scripts' to read.
    foreach(text name label note)
        desktop_text("${${text}}" ${text})
    endforeach()
    foreach(flag own_x frames alt_f4 every_run)
        desktop_flag("${${flag}}" ${flag})
    endforeach()
    # In the order of DesktopRow's fields (desktop.h).
    string(APPEND rows "{${name}, ${label}, ${note}, Placement::${placement}, "
        "DownSize::${down}, Resize::${resize}, ${own_x}, ${frames}, ${alt_f4}, ${every_run}},\n")
endforeach()
# Written only when it changes, so that a reconfigure rebuilds nothing.
set(ZERTHAVEL_DESKTOP_ROWS_DIR ${CMAKE_CURRENT_BINARY_DIR})
file(CONFIGURE OUTPUT ${ZERTHAVEL_DESKTOP_ROWS_DIR}/desktop_rows.inc CONTENT "${rows}" @ONLY)
