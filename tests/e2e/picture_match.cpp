/*
 * Finds the turn of the modelled scene whose outline best agrees with a captured image. matchScene
 * samples the picture on a grid, notes which samples are lit, and compares those notes with
 * castRay for one spin angle after another. It tries every fourth degree first, then single
 * degrees around the best of them, and returns the winning turn with its counts.
 */
#include "tests/e2e/picture_match.h"

#include "tests/support/scene_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Sample {
    int x;
    int y;
    bool covered;
};

bool showsCube(const XImageRgb &image, int x, int y)
{
    // One channel above 16 is enough: (0, 0, 17) counts as lit, (16, 16, 16) as background.
    const unsigned char *p = image.at(x, y);
    return p[0] > 16 || p[1] > 16 || p[2] > 16;
}

} // namespace

PictureMatch matchScene(const XImageRgb &image)
{
    PictureMatch best;
    if (image.width <= 0 || image.height <= 0) {
        return best;
    }
    // A grid of about 40,000 pixels is plenty to tell the shape apart.
    const int step = std::max(
        1, static_cast<int>(std::sqrt(static_cast<double>(image.width) * image.height / 40000.0)));
    std::vector<Sample> samples;
    // For 1024 x 768 the step is sqrt(19.66) cut down to 4, so sampling starts at pixel 2 and
    // takes 256 x 192 points.
    for (int y = step / 2; y < image.height; y += step) {
        for (int x = step / 2; x < image.width; x += step) {
            samples.push_back({x, y, showsCube(image, x, y)});
        }
    }
    SceneView view;
    view.width = image.width;
    view.height = image.height;
    auto tryTurn = [&](int degrees) {
        // The fine pass can leave the range at both ends: -4 becomes 356 and 360 becomes 0.
        view.spinDegrees = (degrees % 360 + 360) % 360;
        int agree = 0;
        int counted = 0;
        int covered = 0;
        for (const Sample &s : samples) {
            // Edges are left out: which pixel they light is GL's choice.
            const Hit centre = castRay(view, s.x + 0.5, s.y + 0.5);
            const Hit a = castRay(view, s.x - 0.5, s.y - 0.5);
            const Hit b = castRay(view, s.x + 1.5, s.y + 1.5);
            if ((centre.cube >= 0) != (a.cube >= 0) || (centre.cube >= 0) != (b.cube >= 0)) {
                continue;
            }
            ++counted;
            covered += s.covered ? 1 : 0;
            agree += (centre.cube >= 0) == s.covered ? 1 : 0;
        }
        const double agreement = counted > 0 ? static_cast<double>(agree) / counted : 0.0;
        // Strictly greater, so the earlier turn stays on a tie.
        if (agreement > best.agreement) {
            best = {view.spinDegrees, agreement, counted, covered};
        }
    };
    // Coarse, then every degree around the best coarse turn.
    for (int degrees = 0; degrees < 360; degrees += 4) {
        tryTurn(degrees);
    }
    // Copied before the fine pass, because tryTurn changes best while that loop runs.
    const int coarse = static_cast<int>(best.spinDegrees);
    for (int degrees = coarse - 4; degrees <= coarse + 4; ++degrees) {
        tryTurn(degrees);
    }
    return best;
}
