# The page: the program as index.html, index.js and index.wasm in the build
# tree, with the program's icon beside it as the page's icon, and the
# release ZIP of those four files and a README.txt that says how to open
# them (served over HTTP), zerthavel-VERSION-web.zip.
set(web_dir ${PROJECT_SOURCE_DIR}/web)
set_target_properties(zerthavel PROPERTIES OUTPUT_NAME index SUFFIX .html)
# The status line's usage is made from the key table (KeyBindings.cmake).
set(shell ${PROJECT_BINARY_DIR}/shell.html)
configure_file(${web_dir}/shell.html ${shell} @ONLY)
target_link_options(zerthavel PRIVATE "SHELL:--shell-file ${shell}")
# Emscripten releases that minify the HTML shell by default call a
# minifier that Debian 12's package (3.1.6) breaks; the shell is small and
# is kept as written everywhere.
file(STRINGS ${EMSCRIPTEN_ROOT_PATH}/src/settings.js minify_html_setting REGEX "^var MINIFY_HTML ")
if(minify_html_setting)
    target_link_options(zerthavel PRIVATE -sMINIFY_HTML=0)
endif()
# Every browser the page runs in has TextDecoder (web/glut_web.js decodes
# the title with it): Emscripten's own decoder in JavaScript is left out of
# the script, where a release has the setting.
file(STRINGS ${EMSCRIPTEN_ROOT_PATH}/src/settings.js textdecoder_setting REGEX "^var TEXTDECODER ")
if(textdecoder_setting)
    target_link_options(zerthavel PRIVATE -sTEXTDECODER=2)
endif()
# Relinked when the libraries or the shell change, which CMake cannot see.
set_property(TARGET zerthavel APPEND PROPERTY LINK_DEPENDS
    ${shell} ${web_dir}/gl_fixed_function.js ${web_dir}/glut_web.js)

set(icon ${PROJECT_BINARY_DIR}/zerthavel.png)
add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/zerthavel.png ${icon}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/zerthavel.png
    VERBATIM)

set(readme ${PROJECT_BINARY_DIR}/README.txt)
configure_file(${web_dir}/README.txt.in ${readme} @ONLY)

set(release zerthavel-${PROJECT_VERSION}-web)
set(stage ${PROJECT_BINARY_DIR}/release/${release})
set(zip ${PROJECT_BINARY_DIR}/${release}.zip)
set(page_files index.html index.js index.wasm zerthavel.png README.txt)
list(TRANSFORM page_files PREPEND ${PROJECT_BINARY_DIR}/ OUTPUT_VARIABLE page_paths)
add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/release
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${page_paths} ${stage}
    COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/release
            ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip "--mtime=2000-01-01 00:00:00 UTC" ${release}
    DEPENDS zerthavel ${icon} ${readme}
    VERBATIM)
add_custom_target(web_page ALL DEPENDS ${zip} ${icon})
