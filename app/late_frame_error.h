#pragma once

// On X11: whether an X error is a GL driver's frame for a window that is
// gone (late_frames_x11.cpp says why there is such a thing). The program's
// handler lets these go; so does the GL tests' fixture, for the windows it
// has destroyed.

#include <X11/Xlib.h>

bool isLateFrameError(const XErrorEvent &error);
