# OpenGL and freeglut on Windows. OpenGL is Windows' own (opengl32, glu32),
# which has no GLX. freeglut comes as its CMake package, static, so that the
# .exe needs no freeglut DLL beside it: FreeGLUT::freeglut_static carries
# FREEGLUT_STATIC and the system libraries it needs (opengl32, winmm, gdi32),
# which CMake's FindGLUT would leave out.
find_package(OpenGL REQUIRED)
find_package(FreeGLUT CONFIG REQUIRED)
set(ZERTHAVEL_GLUT_TARGET FreeGLUT::freeglut_static)
