#pragma once

#include "tests/e2e/harness/x_client.h"

// How well a captured window agrees with the scene the program should draw
// for the window's size, at the best turn: a picture squashed or stretched
// out of its proportions agrees at no turn.
struct PictureMatch {
    double spinDegrees = -1.0; // the best turn, in whole degrees from 0 to 89
    double agreement = 0.0;    // share of sampled pixels whose coverage agrees
    int samples = 0;
    int covered = 0; // sampled pixels that show a cube
    // The turn to the degree, from the pixels along the cubes' outline that
    // the agreement leaves out: the shape alone changes too little from one
    // degree to the next, most of all near a face turned square to the
    // viewer. -1 for an empty picture.
    int exactDegrees = -1;
    // Pixels along the outline that disagree at that turn: a handful, where
    // a pixel's centre lies on an edge, for a picture of one whole frame.
    int outlineMisses = 0;
};

PictureMatch matchScene(const XImageRgb &image);
