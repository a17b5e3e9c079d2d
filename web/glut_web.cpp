// The link-time half of the web layer over Emscripten's GLUT (with
// web/glut_web.js): calls that must reach the original as well, or run
// before something of Emscripten's, are wrapped here (-Wl,--wrap=NAME),
// since wasm-ld can take a wrapper from C++ but not from JavaScript.

#include <GL/freeglut.h>

#include <emscripten.h>

#include <cstdlib>

extern "C" {

// web/glut_web.js
int zerthavelWebHasWebGL(void);
int zerthavelWebWindowCreated(void);
int zerthavelWebIsFullScreen(void);
void zerthavelWebSetTitle(const char *title);
void zerthavelWebEnd(int status);

int __real_glutGet(GLenum type);
int __real_glutCreateWindow(const char *title);

// freeglut's full-screen flag; everything else is Emscripten's to answer.
int __wrap_glutGet(GLenum type)
{
    if (type == GLUT_FULL_SCREEN) {
        return zerthavelWebIsFullScreen();
    }
    return __real_glutGet(type);
}

// The page is the window: it takes the window's title. Without WebGL there
// is no window: as freeglut does when it gets no OpenGL context, the program
// ends with status 1, and the page has said why.
int __wrap_glutCreateWindow(const char *title)
{
    zerthavelWebSetTitle(title);
    if (!zerthavelWebHasWebGL()) {
        exit(EXIT_FAILURE);
    }
    const int window = __real_glutCreateWindow(title);
    if (!zerthavelWebWindowCreated()) {
        exit(EXIT_FAILURE);
    }
    return window;
}

// exit() alone would leave the page's loop running: a timer or an animation
// frame is always pending. Ending the runtime stops them; the page then
// says that the program has ended and with which status (Module.onExit).
[[noreturn]] void __wrap_exit(int status)
{
    zerthavelWebEnd(status);
    emscripten_force_exit(status);
    __builtin_unreachable();
}

} // extern "C"
