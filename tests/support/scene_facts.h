#pragma once

// What the scene is, as the tests know it: the numbers that the program's GL
// state, its call stream and its frames are compared against, written once
// for the state tests beside its sources, the call-stream walker and the
// scene model. Written out here, not taken from the program's headers, so
// that a wrong number in the program shows as a difference instead of being
// copied into what it is compared with.

#include <array>

namespace scene_facts {

// The window's size as the program opens it, and as Down brings it back.
inline constexpr int windowWidth = 700;
inline constexpr int windowHeight = 500;

// Both cubes turn this much further with every frame, from no turn in the
// first.
inline constexpr double degreesPerFrame = 1.0;

// Gold, RGBA: both lights' ambient, diffuse and specular parts, and the
// light model's ambient. The single-precision values the program gives GL.
inline constexpr std::array<float, 4> goldAmbient = {0.24725f, 0.1995f, 0.07f, 1.0f};
inline constexpr std::array<float, 4> goldDiffuse = {0.75164f, 0.60648f, 0.22648f, 1.0f};
inline constexpr std::array<float, 4> goldSpecular = {0.626281f, 0.555802f, 0.366065f, 1.0f};

// Where the two positional lights are placed, (x, y, z, w), under the
// model-view matrix in force when they are set.
inline constexpr std::array<float, 4> light0Place = {3.0f, 3.0f, 0.0f, 1.0f};
inline constexpr std::array<float, 4> light1Place = {-3.0f, -3.0f, 0.0f, 1.0f};

// The front material: white highlights of this shininess.
inline constexpr std::array<float, 4> materialSpecular = {1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr int shininess = 20;

// The cubes' colour, RGB, which colour material makes their ambient and
// diffuse reflectance.
inline constexpr std::array<float, 3> cubeColour = {0.5f, 0.3f, 0.0f};

} // namespace scene_facts
