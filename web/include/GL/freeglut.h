#pragma once

// freeglut's header for the web build: Emscripten's GLUT declares freeglut's
// standard API; the extensions that the program uses, which web/glut_web.js
// implements, are added here.

#include <GL/freeglut_std.h>

// glutGet: whether the window is full screen (or on its way there).
#define GLUT_FULL_SCREEN 0x01FF

#ifdef __cplusplus
extern "C" {
#endif

void glutLeaveFullScreen(void);
void glutExit(void);

#ifdef __cplusplus
}
#endif
