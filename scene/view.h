#pragma once

// Projection, camera and viewport.

// Width over height of the most recent size report; 0 until the first one.
// Written only by onReshape, read only by setupView; visible here so that
// tests can read it back.
extern float aspectRatio;

// Rebuilds the projection (90 degrees vertical, aspectRatio, near 0.01, far
// 200) and multiplies the camera transform (eye at z = 5 looking at the
// origin) onto the model-view matrix without resetting it first. Leaves the
// matrix mode at model-view.
void setupView();

// GLUT reshape handler: records the aspect ratio, sets the viewport to the
// whole window and runs setupView. A height of 0 is taken as 1.
void onReshape(int width, int height);
