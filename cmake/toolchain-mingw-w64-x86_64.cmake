# Cross-building for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<freeglut built for mingw>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZERTHAVEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZERTHAVEL_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZERTHAVEL_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${ZERTHAVEL_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come from the target's tree only, never
# from the build machine's /usr (whose freeglut is a Linux one); programs run
# here. The prefixes given on the command line hold target files too (a
# freeglut built for mingw), so they count as roots and are searched as they are.
set(CMAKE_FIND_ROOT_PATH /usr/${ZERTHAVEL_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
