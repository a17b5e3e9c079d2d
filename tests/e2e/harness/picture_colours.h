#pragma once

#include "tests/e2e/harness/picture_match.h"
#include "tests/e2e/harness/x_client.h"

#include <string>
#include <vector>

// How a captured window's colours agree with the lighting model: the centre
// pixel of every face in sight, at a turn of the cubes, lit as a frame with
// no size report before it is (a size report moves the next frame's lights).
struct ColourMatch {
    double spinDegrees = -1.0;      // the turn the colours were compared at
    int faces = 0;                  // face centres compared
    std::vector<std::string> wrong; // one line for each face centre that is off
};

// At the picture's exact turn (PictureMatch::exactDegrees).
ColourMatch matchColours(const XImageRgb &image, const PictureMatch &shape);
