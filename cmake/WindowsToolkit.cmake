# OpenGL and freeglut on Windows. OpenGL is Windows' own (opengl32, glu32),
# which has no GLX. freeglut comes as its CMake package, static, so that the
# .exe needs no freeglut DLL beside it: FreeGLUT::freeglut_static carries
# FREEGLUT_STATIC and the system libraries it needs (opengl32, winmm, gdi32),
# which CMake's FindGLUT would leave out.
find_package(OpenGL REQUIRED)
find_package(FreeGLUT CONFIG REQUIRED)
if(TARGET FreeGLUT::freeglut_static)
    set(ZERTHAVEL_GLUT_TARGET FreeGLUT::freeglut_static)
else()
    # A freeglut built shared only (vcpkg's x64-windows triplet, say).
    message(WARNING "freeglut's package has no static library: zerthavel.exe "
        "will need freeglut.dll beside it, which the release ZIP does not hold")
    set(ZERTHAVEL_GLUT_TARGET FreeGLUT::freeglut)
endif()
