#pragma once

// The frame routine and the spin.

// Frames drawn so far, in degrees of spin: 0 at start, exactly one more after
// every frame, never wrapped. Read and written only by renderFrame; visible
// here so that tests can read it back.
extern double rotationAngle;

// The turn to show for a spin angle, in single precision for glRotatef. The
// angle is reduced modulo 360 first (exact in double precision), so the turn
// stays one degree per frame however long the program runs; converting the
// raw count would lose whole degrees past 2^24 frames.
float shownSpinAngle(double angle);

// Draws one frame: clear, lighting, view, the two cubes turned by the current
// angle, then advances the angle by one degree and swaps the buffers. GLUT's
// display and idle handler.
void renderFrame();
