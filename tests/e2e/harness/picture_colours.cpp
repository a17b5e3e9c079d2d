#include "tests/e2e/harness/picture_colours.h"

#include "tests/support/scene_model.h"

#include <array>
#include <sstream>

namespace {

// Levels per channel that a face centre may be off: the rasteriser's
// rounding and the model's, well below what a light or the material that
// is not the scene's moves a face by.
constexpr int tolerance = 4;

ColourMatch coloursAtTurn(const XImageRgb &image, double spinDegrees)
{
    SceneView view;
    view.width = image.width;
    view.height = image.height;
    view.spinDegrees = spinDegrees;
    ColourMatch match;
    match.spinDegrees = spinDegrees;
    for (const FaceCentre &centre : visibleFaceCentres(view, 0.0)) {
        ++match.faces;
        const unsigned char *p = image.at(centre.x, centre.y);
        const std::array<int, 3> rgb{p[0], p[1], p[2]};
        if (matchesEither(centre, rgb, tolerance)) {
            continue;
        }
        std::ostringstream line;
        line << "cube " << centre.cube << " face " << centre.face << " at (" << centre.x << ", "
             << centre.y << ") is (" << rgb[0] << ", " << rgb[1] << ", " << rgb[2]
             << "), expected (" << centre.candidates[0][0] << ", " << centre.candidates[0][1]
             << ", " << centre.candidates[0][2] << ") or (" << centre.candidates[1][0] << ", "
             << centre.candidates[1][1] << ", " << centre.candidates[1][2] << ")";
        match.wrong.push_back(line.str());
    }
    return match;
}

} // namespace

ColourMatch matchColours(const XImageRgb &image, const PictureMatch &shape)
{
    return coloursAtTurn(image, shape.exactDegrees);
}
