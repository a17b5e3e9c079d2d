#include "tests/e2e/harness/picture_match.h"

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
    for (int y = step / 2; y < image.height; y += step) {
        for (int x = step / 2; x < image.width; x += step) {
            samples.push_back({x, y, showsCube(image, x, y)});
        }
    }
    SceneView view;
    view.width = image.width;
    view.height = image.height;
    // The share of every stride-th sample (edges left out) that agrees at
    // the turn, into *match.
    auto tryTurn = [&](int degrees, size_t stride, PictureMatch &match) {
        view.spinDegrees = (degrees % 360 + 360) % 360;
        int agree = 0;
        int counted = 0;
        int covered = 0;
        for (size_t i = 0; i < samples.size(); i += stride) {
            const Sample &s = samples[i];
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
        match = {view.spinDegrees, counted > 0 ? static_cast<double>(agree) / counted : 0.0,
                 counted, covered};
    };
    // Coarse, every 4 degrees on a sparse share of the samples; then every
    // degree around the best few coarse turns on all of them.
    std::vector<PictureMatch> coarse;
    for (int degrees = 0; degrees < 360; degrees += 4) {
        PictureMatch m;
        tryTurn(degrees, 7, m);
        coarse.push_back(m);
    }
    std::sort(coarse.begin(), coarse.end(), [](const PictureMatch &a, const PictureMatch &b) {
        return a.agreement > b.agreement;
    });
    for (size_t candidate = 0; candidate < 3 && candidate < coarse.size(); ++candidate) {
        const int centre = static_cast<int>(coarse[candidate].spinDegrees);
        for (int degrees = centre - 3; degrees <= centre + 3; ++degrees) {
            PictureMatch m;
            tryTurn(degrees, 1, m);
            if (m.agreement > best.agreement) {
                best = m;
            }
        }
    }
    return best;
}
