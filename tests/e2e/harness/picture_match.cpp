#include "tests/e2e/harness/picture_match.h"

#include "tests/support/scene_model.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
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

// Of the turns a few degrees either side of a turn whose shape agrees, the
// one that the most pixels along the picture's outline agree with, and how
// many disagree there: GL lights a pixel when its centre lies inside, so
// there only the centre decides. The band takes in every pixel that the
// outline of any of those turns can cross.
std::pair<int, int> outlineTurn(const XImageRgb &image, int nearDegrees)
{
    constexpr int reach = 4; // degrees either side
    constexpr int band = 8;  // pixels either side of the outline
    const int w = image.width;
    const int h = image.height;
    std::vector<char> covered(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            covered[static_cast<size_t>(y) * w + x] = showsCube(image, x, y) ? 1 : 0;
        }
    }
    std::vector<char> inBand(covered.size(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const char here = covered[static_cast<size_t>(y) * w + x];
            const bool outline =
                (x + 1 < w && covered[static_cast<size_t>(y) * w + x + 1] != here) ||
                (y + 1 < h && covered[static_cast<size_t>(y + 1) * w + x] != here);
            if (!outline) {
                continue;
            }
            for (int by = std::max(0, y - band); by <= std::min(h - 1, y + band); ++by) {
                for (int bx = std::max(0, x - band); bx <= std::min(w - 1, x + band); ++bx) {
                    inBand[static_cast<size_t>(by) * w + bx] = 1;
                }
            }
        }
    }
    SceneView view;
    view.width = w;
    view.height = h;
    int bestTurn = -1;
    int fewestWrong = 0;
    for (int degrees = nearDegrees - reach; degrees <= nearDegrees + reach; ++degrees) {
        view.spinDegrees = (degrees % 90 + 90) % 90;
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                if (inBand[i] != 0 &&
                    (castRay(view, x + 0.5, y + 0.5).cube >= 0) != (covered[i] != 0)) {
                    ++wrong;
                }
            }
        }
        if (bestTurn < 0 || wrong < fewestWrong) {
            bestTurn = static_cast<int>(view.spinDegrees);
            fewestWrong = wrong;
        }
    }
    return {bestTurn, fewestWrong};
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
        view.spinDegrees = degrees;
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
        match.spinDegrees = view.spinDegrees;
        match.agreement = counted > 0 ? static_cast<double>(agree) / counted : 0.0;
        match.samples = counted;
        match.covered = covered;
    };
    // Both cubes turn alike about their own upright axes, and a cube turned
    // a quarter turn looks as before: a quarter turn holds every picture.
    // Coarse, every 4 degrees on a sparse share of the samples; then every
    // degree around the best few coarse turns on all of them, each once.
    std::vector<PictureMatch> coarse;
    for (int degrees = 0; degrees < 90; degrees += 4) {
        PictureMatch m;
        tryTurn(degrees, 7, m);
        coarse.push_back(m);
    }
    std::sort(coarse.begin(), coarse.end(), [](const PictureMatch &a, const PictureMatch &b) {
        return a.agreement > b.agreement;
    });
    std::vector<int> closeTurns;
    for (size_t candidate = 0; candidate < 3 && candidate < coarse.size(); ++candidate) {
        const int centre = static_cast<int>(coarse[candidate].spinDegrees);
        for (int degrees = centre - 3; degrees <= centre + 3; ++degrees) {
            const int turn = (degrees % 90 + 90) % 90;
            if (std::find(closeTurns.begin(), closeTurns.end(), turn) != closeTurns.end()) {
                continue;
            }
            closeTurns.push_back(turn);
            PictureMatch m;
            tryTurn(turn, 1, m);
            if (m.agreement > best.agreement) {
                best = m;
            }
        }
    }
    std::tie(best.exactDegrees, best.outlineMisses) =
        outlineTurn(image, static_cast<int>(best.spinDegrees));
    return best;
}
