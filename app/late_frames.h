#pragma once

// Keeps a frame that the GL driver sends after the program has let go of
// its window from changing how the program ends (late_frames_x11.cpp);
// where the toolkit is not X11's there is nothing to keep, and it does
// nothing. Called once, after glutInit.
void letLateFramesGo();
