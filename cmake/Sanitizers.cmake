# AddressSanitizer and UndefinedBehaviorSanitizer for the program and its
# tests; the sanitizer presets switch this on.
add_library(zerthavel_sanitizers INTERFACE)

option(ZERTHAVEL_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZERTHAVEL_SANITIZERS)
    set(flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
              -fno-omit-frame-pointer)
    target_compile_options(zerthavel_sanitizers INTERFACE ${flags})
    target_link_options(zerthavel_sanitizers INTERFACE ${flags})
endif()
