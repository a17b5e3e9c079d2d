# Debian's hardening, as dpkg-buildflags gives it with hardening=+all, added
# to whatever flags the user set: PIE, stack protector and clash protection,
# control-flow protection where the target has it, fortified libc calls
# (optimised builds only: glibc needs optimisation for them), full RELRO
# and immediate binding. On Windows (PE), what its toolchain has of it.
# The flags are GCC's and Clang's: another compiler (MSVC) gets none of them.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_library(zerthavel_hardening INTERFACE)

option(ZERTHAVEL_HARDENING "Build with Debian's hardening flags" ON)
# WebAssembly (Emscripten) has none of these: its code and stack live
# outside the memory the program can address.
if(ZERTHAVEL_HARDENING AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" AND NOT EMSCRIPTEN)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    target_compile_options(zerthavel_hardening INTERFACE
        -fstack-protector-strong
        -Wformat -Werror=format-security
        $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "HAS${flag}" has_flag)
        check_cxx_compiler_flag(${flag} ${has_flag})
        if(${has_flag})
            target_compile_options(zerthavel_hardening INTERFACE ${flag})
        endif()
    endforeach()
    if(WIN32)
        # The PE linker has no -z (no RELRO, no lazy binding to turn off).
        # MinGW links the stack protector's runtime (libssp) only when the
        # flag is on the link line too. Its ld, since binutils 2.36 (Debian
        # 12 has 2.40), already makes images with --dynamicbase (ASLR),
        # --nxcompat (DEP) and --high-entropy-va: nothing to add for them;
        # scripts/check-windows-exe.sh checks that the .exe has all three.
        target_link_options(zerthavel_hardening INTERFACE -fstack-protector-strong)
    else()
        target_link_options(zerthavel_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
    endif()
endif()
