/*
 * Predicts which cube face a window pixel shows and in what colour. castRay goes from a window
 * position to a face and toWindow from an eye-space point to the window, through the same
 * projection, with the eye at the origin looking along -z. visibleFaceCentres joins them: it
 * projects a face's centre, casts rays back through that pixel to see whether the face is on top,
 * and lights the corners for the colours that matchesEither compares with a real pixel.
 */
#include "tests/support/scene_model.h"

#include "tests/support/scene_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

const Vec3 cubeCentres[2] = {{1.0, 0.0, -5.0}, {-1.0, 2.0, -8.0}};
// Indexed by Hit::face; the face numbers written out in castRayAtCube must keep this order.
const Vec3 localNormals[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};

Vec3 add(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 scale(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 normalised(const Vec3 &a)
{
    return scale(a, 1.0 / std::sqrt(dot(a, a)));
}

// Turn about +y by the right-hand rule, and back. Ray casting turns by the
// same few angles millions of times, so the last sine and cosine are kept.
Vec3 turn(Vec3 v, double degrees)
{
    thread_local double lastDegrees = 0.0;
    thread_local double c = 1.0;
    thread_local double s = 0.0;
    if (degrees != lastDegrees) {
        const double r = degrees * M_PI / 180.0;
        c = std::cos(r);
        s = std::sin(r);
        lastDegrees = degrees;
    }
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

double tanHalfFov()
{
    return std::tan(M_PI / 4.0);
}

// Ray from the eye through a window position, as direction with z = -1.
Vec3 rayDirection(const SceneView &view, double x, double y)
{
    // In a 700 by 500 window (700, 500) gives (1.4, 1, -1). The aspect is rounded to float here
    // and in toWindow alike, so the two stay inverse.
    const auto aspect =
        static_cast<double>(static_cast<float>(view.width) / static_cast<float>(view.height));
    const double ndcX = 2.0 * x / view.width - 1.0;
    const double ndcY = 2.0 * y / view.height - 1.0;
    return {ndcX * aspect * tanHalfFov(), ndcY * tanHalfFov(), -1.0};
}

} // namespace

Hit castRayAtCube(const SceneView &view, int cube, double x, double y)
{
    // Most rays pass far from a cube: a ray that misses the sphere around
    // it (radius the half-diagonal, sqrt 3, whatever the turn) misses the
    // cube, and is told without turning anything. The margin keeps rays
    // that graze a corner for the exact test below.
    const Vec3 eyeDirection = rayDirection(view, x, y);
    const Vec3 &centre = cubeCentres[cube];
    // Squared distance from the centre to the ray's line. Straight ahead it is 26 - 25 = 1 for the
    // first cube, which goes on, and 69 - 64 = 5 for the second, a miss.
    const double along = dot(centre, eyeDirection);
    const double apartSquared =
        dot(centre, centre) - along * along / dot(eyeDirection, eyeDirection);
    if (apartSquared > 3.0 + 1e-6) {
        return {};
    }
    // Turning the ray back, not the cube forward, lines the faces up with the axes; t along the
    // ray stays the same.
    const Vec3 d = turn(eyeDirection, -view.spinDegrees);
    const Vec3 o = turn(sub({0, 0, 0}, centre), -view.spinDegrees);
    // Slab test against [-1, 1] on each axis, remembering the entry face.
    double tNear = -std::numeric_limits<double>::infinity();
    double tFar = std::numeric_limits<double>::infinity();
    int entryFace = -1;
    const double origin[3] = {o.x, o.y, o.z};
    const double direction[3] = {d.x, d.y, d.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(direction[axis]) < 1e-15) {
            if (std::fabs(origin[axis]) > 1.0) {
                return {};
            }
            continue;
        }
        double t1 = (-1.0 - origin[axis]) / direction[axis];
        double t2 = (1.0 - origin[axis]) / direction[axis];
        // Entering through the +side when moving towards -axis.
        int face1 = axis == 0 ? 5 : axis == 1 ? 3 : 1; // -side
        int face2 = axis == 0 ? 4 : axis == 1 ? 2 : 0; // +side
        if (t1 > t2) {
            std::swap(t1, t2);
            std::swap(face1, face2);
        }
        // The last entry and the first exit bound the stretch inside all three slabs. Straight
        // ahead at the unturned first cube, z gives t from 4 to 6: face 0, eyeZ -4.
        if (t1 > tNear) {
            tNear = t1;
            entryFace = face1;
        }
        tFar = std::min(tFar, t2);
    }
    // Leaving one slab before entering another is a miss, and so is an entry at or behind the eye.
    if (tNear > tFar || tNear <= 0.0) {
        return {};
    }
    // The eye-space direction has z = -1, so the depth is simply -t.
    return {cube, entryFace, -tNear};
}

Hit castRay(const SceneView &view, double x, double y)
{
    const Hit first = castRayAtCube(view, 0, x, y);
    const Hit second = castRayAtCube(view, 1, x, y);
    if (first.cube < 0) {
        return second;
    }
    if (second.cube < 0) {
        return first;
    }
    // Depths are negative, so the greater is nearer: -4 is in front of -7.
    return first.eyeZ > second.eyeZ ? first : second;
}

// -0.01 gives 0, -200 gives 1, and -4 already about 0.9975; 0 would divide by zero.
double windowDepth(double eyeZ)
{
    const double n = 0.01;
    const double f = 200.0;
    const double ndc = (f + n) / (f - n) + 2.0 * f * n / ((f - n) * eyeZ);
    return (ndc + 1.0) / 2.0;
}

Vec3 faceNormal(const SceneView &view, int face)
{
    return turn(localNormals[face], view.spinDegrees);
}

Vec3 faceCentre(const SceneView &view, int cube, int face)
{
    // The faces lie 1 from the centre, so the unit normal is also the face's centre in the cube's
    // own axes.
    return add(cubeCentres[cube], turn(localNormals[face], view.spinDegrees));
}

std::array<Vec3, 4> faceCorners(const SceneView &view, int cube, int face)
{
    const Vec3 n = localNormals[face];
    // Two unit vectors spanning the face, in order around it.
    const Vec3 u = std::fabs(n.x) > 0 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    // With v = n x u the corners run counter-clockwise seen from outside, (-1, -1), (1, -1), (1,
    // 1), (-1, 1) for +z; visibleFaceCentres needs i and i + 2 opposite.
    const Vec3 v = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    const Vec3 local[4] = {sub(sub(n, u), v), sub(add(n, u), v), add(add(n, u), v),
                           add(sub(n, u), v)};
    std::array<Vec3, 4> corners{};
    for (int i = 0; i < 4; ++i) {
        corners[i] = add(cubeCentres[cube], turn(local[i], view.spinDegrees));
    }
    return corners;
}

// Undoes rayDirection for a point with z below 0: (1, 0, -4) lands at x = (1 / 5.6 + 1) / 2 * 700
// = 412.5 and y = 250.
Vec3 toWindow(const SceneView &view, const Vec3 &eye)
{
    const auto aspect =
        static_cast<double>(static_cast<float>(view.width) / static_cast<float>(view.height));
    const double ndcX = eye.x / (-eye.z * aspect * tanHalfFov());
    const double ndcY = eye.y / (-eye.z * tanHalfFov());
    return {(ndcX + 1.0) / 2.0 * view.width, (ndcY + 1.0) / 2.0 * view.height, windowDepth(eye.z)};
}

std::array<double, 3> litVertexColour(const Vec3 &position, const Vec3 &normal, double lightZ)
{
    using namespace scene_facts;
    const std::array<float, 3> &materialAmbientDiffuse = cubeColour;
    const std::array<float, 4> &ambient = goldAmbient;
    const std::array<float, 4> &diffuse = goldDiffuse;
    const std::array<float, 4> &specular = goldSpecular;
    const Vec3 lights[2] = {{light0Place[0], light0Place[1], lightZ},
                            {light1Place[0], light1Place[1], lightZ}};
    const Vec3 towardsViewer = {0.0, 0.0, 1.0}; // viewer at infinity

    std::array<double, 3> colour{};
    for (int c = 0; c < 3; ++c) {
        colour[c] =
            static_cast<double>(ambient[c]) * materialAmbientDiffuse[c]; // light model ambient
    }
    // Each light adds an ambient part of its own, so a vertex turned away from both still has red
    // 3 * 0.24725 * 0.5 = 0.371.
    for (const Vec3 &light : lights) {
        const Vec3 toLight = normalised(sub(light, position));
        const double diffuseFactor = std::max(0.0, dot(normal, toLight));
        const Vec3 halfway = normalised(add(toLight, towardsViewer));
        // GL gives no highlight to a vertex facing away from the light, even where the halfway
        // vector would yield one.
        const double specularFactor =
            diffuseFactor > 0.0 ? std::pow(std::max(0.0, dot(normal, halfway)), shininess) : 0.0;
        for (int c = 0; c < 3; ++c) {
            colour[c] += static_cast<double>(ambient[c]) * materialAmbientDiffuse[c] +
                         diffuseFactor * diffuse[c] * materialAmbientDiffuse[c] +
                         specularFactor * specular[c]; // white specular material
        }
    }
    for (double &c : colour) {
        c = std::clamp(c, 0.0, 1.0);
    }
    return colour;
}

Hit robustHit(const SceneView &view, int x, int y)
{
    const Hit centre = castRay(view, x + 0.5, y + 0.5);
    // 0.6 is more than half a pixel, so the samples fall just outside the pixel's corners and
    // catch a nearby edge too.
    const double offsets[4][2] = {{-0.6, -0.6}, {0.6, -0.6}, {-0.6, 0.6}, {0.6, 0.6}};
    for (const auto *const o : offsets) {
        const Hit h = castRay(view, x + 0.5 + o[0], y + 0.5 + o[1]);
        if (h.cube != centre.cube || h.face != centre.face) {
            return {-2, -2, 0.0};
        }
    }
    return centre;
}

std::vector<FaceCentre> visibleFaceCentres(const SceneView &view, double lightZ)
{
    std::vector<FaceCentre> centres;
    for (int cube = 0; cube < 2; ++cube) {
        for (int face = 0; face < 6; ++face) {
            const Vec3 centre = toWindow(view, faceCentre(view, cube, face));
            // floor, because a bare cast would turn -0.5 into 0 and let a centre outside the
            // window pass the next test.
            const int x = static_cast<int>(std::floor(centre.x));
            const int y = static_cast<int>(std::floor(centre.y));
            if (x < 0 || y < 0 || x >= view.width || y >= view.height) {
                continue;
            }
            const Hit hit = robustHit(view, x, y);
            if (hit.cube != cube || hit.face != face) {
                continue; // turned away, or hidden
            }
            const auto corners = faceCorners(view, cube, face);
            const Vec3 normal = faceNormal(view, face);
            std::array<std::array<double, 3>, 4> lit{};
            for (int i = 0; i < 4; ++i) {
                lit[i] = litVertexColour(corners[i], normal, lightZ);
            }
            FaceCentre f{cube, face, x, y, {}};
            for (int diagonal = 0; diagonal < 2; ++diagonal) {
                for (int c = 0; c < 3; ++c) {
                    // Corners 0 and 2, then 1 and 3: the centre is halfway along each diagonal, so
                    // it gets the mean of the two ends. A mean of 0.5 gives 127.5, rounded to 128.
                    f.candidates[diagonal][c] = static_cast<int>(
                        std::lround((lit[diagonal][c] + lit[diagonal + 2][c]) / 2.0 * 255.0));
                }
            }
            centres.push_back(f);
        }
    }
    return centres;
}

bool matchesEither(const FaceCentre &centre, const std::array<int, 3> &rgb, int tolerance)
{
    // All three channels have to fit the same candidate. The limit is inclusive: 128 with
    // tolerance 2 accepts 126 to 130.
    return std::any_of(centre.candidates.begin(), centre.candidates.end(),
                       [&](const std::array<int, 3> &candidate) {
                           return std::abs(rgb[0] - candidate[0]) <= tolerance &&
                                  std::abs(rgb[1] - candidate[1]) <= tolerance &&
                                  std::abs(rgb[2] - candidate[2]) <= tolerance;
                       });
}
