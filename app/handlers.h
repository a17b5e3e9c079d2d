#pragma once

// Every handler that main registers with GLUT.

#include "scene/scene.h" // renderFrame: display and idle
#include "scene/view.h"  // onReshape: reshape

// Character keys: Esc (27) ends the program with exit status 0.
void onKey(unsigned char key, int x, int y);

// Special keys: Up enters full screen; Down brings the window back to the
// size and place it was created with.
void onSpecialKey(int key, int x, int y);
