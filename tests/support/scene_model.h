#pragma once

// An independent model of what the program should show, for checking real
// frames pixel by pixel: the two cubes ray-cast through the program's
// perspective, and GL's fixed-function lighting equation evaluated for them.
// It shares no code with the program.

#include "tests/support/scene_facts.h"

#include <array>
#include <vector>

struct Vec3 {
    double x, y, z;
};

struct Hit {
    int cube = -1;     // 0 for the first cube, 1 for the second, -1 for none
    int face = -1;     // 0..5: +z, -z, +y, -y, +x, -x in the cube's own axes
    double eyeZ = 0.0; // depth of the nearest hit in eye coordinates
};

struct SceneView {
    int width = scene_facts::windowWidth;
    int height = scene_facts::windowHeight;
    double spinDegrees = 0.0; // the turn shown for both cubes
};

// The nearest cube surface seen through window position (x, y), in pixels
// from the lower-left corner, and the hit on one cube alone.
Hit castRay(const SceneView &view, double x, double y);
Hit castRayAtCube(const SceneView &view, int cube, double x, double y);

// What GL's depth buffer holds for an eye-space depth with near 0.01, far 200.
double windowDepth(double eyeZ);

// Eye-space centre and outward normal of a face, its four corners, and where
// a point lands in the window.
Vec3 faceCentre(const SceneView &view, int cube, int face);
std::array<Vec3, 4> faceCorners(const SceneView &view, int cube, int face);
Vec3 faceNormal(const SceneView &view, int face);
Vec3 toWindow(const SceneView &view, const Vec3 &eye);

// The colour GL computes at a vertex of a cube: colour-material reflectance
// of the cubes' colour, white specular of the scene's shininess, the
// light-model ambient and the two positional gold lights at their x and y
// and at lightZ, no attenuation, viewer at infinity (scene_facts.h). Clamped
// to [0, 1].
std::array<double, 3> litVertexColour(const Vec3 &position, const Vec3 &normal, double lightZ);

// The surface seen through a pixel when its centre and surroundings all see
// the same one (or all see nothing), so that GL's rules for edges cannot
// matter; cube -2 marks a pixel on an edge.
Hit robustHit(const SceneView &view, int x, int y);

// What the centre pixel of each visible face should show: GL lights the
// corners and interpolates, and may split a quad along either diagonal, on
// both of which the centre lies; so there are two candidate colours.
struct FaceCentre {
    int cube;
    int face;
    int x; // the pixel, from the lower-left corner
    int y;
    std::array<std::array<int, 3>, 2> candidates; // 8-bit RGB
};
std::vector<FaceCentre> visibleFaceCentres(const SceneView &view, double lightZ);

// Whether an 8-bit colour is within `tolerance` of either candidate.
bool matchesEither(const FaceCentre &centre, const std::array<int, 3> &rgb, int tolerance);
