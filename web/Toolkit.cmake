# OpenGL, GLU and GLUT for the web build (Emscripten): WebGL 1 underneath,
# with the OpenGL 1.1 and GLU calls the program makes supplied by
# web/gl_fixed_function.js, and Emscripten's GLUT with the layer of
# web/glut_web.js and web/glut_web.cpp over it. The program's sources build
# as they are: GL/gl.h, GL/glu.h and GL/glut.h are Emscripten's, GL/freeglut.h
# is web/include's.
set(web_dir ${PROJECT_SOURCE_DIR}/web)

# Emscripten links GL itself; the targets the program's libraries name only
# have to exist.
foreach(gl_target OpenGL::GL OpenGL::GLU)
    if(NOT TARGET ${gl_target})
        add_library(${gl_target} INTERFACE IMPORTED)
    endif()
endforeach()

add_library(zerthavel_web_glut STATIC ${web_dir}/glut_web.cpp)
target_include_directories(zerthavel_web_glut PUBLIC ${web_dir}/include)
target_link_libraries(zerthavel_web_glut PRIVATE zerthavel_options)
target_link_options(zerthavel_web_glut INTERFACE
    "SHELL:--js-library ${web_dir}/gl_fixed_function.js"
    "SHELL:--js-library ${web_dir}/glut_web.js"
    -lGL -lglut
    "LINKER:--wrap=exit,--wrap=glutGet,--wrap=glutCreateWindow"
    -sENVIRONMENT=web)
# The drawing is WebGL 1's core alone: none of the extensions that
# Emscripten would otherwise enable on the new context, one call each (some
# 30), in the same task as the context's creation, the longest of the
# page's start, nor the code that enables them; where a release has the
# settings.
foreach(setting GL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS GL_SUPPORT_SIMPLE_ENABLE_EXTENSIONS)
    file(STRINGS ${EMSCRIPTEN_ROOT_PATH}/src/settings.js found REGEX "^var ${setting} ")
    if(found)
        target_link_options(zerthavel_web_glut INTERFACE -s${setting}=0)
    endif()
endforeach()
set(ZERTHAVEL_GLUT_TARGET zerthavel_web_glut)
