#pragma once

#include "tests/e2e/harness/x_client.h"

// How well a captured window agrees with the scene the program should draw
// for the window's size, at the best turn: a picture squashed or stretched
// out of its proportions agrees at no turn.
struct PictureMatch {
    double spinDegrees = -1.0; // the best turn, in whole degrees
    double agreement = 0.0;    // share of sampled pixels whose coverage agrees
    int samples = 0;
    int covered = 0; // sampled pixels that show a cube
};

PictureMatch matchScene(const XImageRgb &image);
