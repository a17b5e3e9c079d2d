#pragma once

// The program's one window: how it is requested and created.

// The size and place the window is created with. The Down arrow brings the
// window back to them, so they live here rather than inside main.
constexpr int initialWindowX = 0;
constexpr int initialWindowY = 0;
constexpr int initialWindowWidth = 700;
constexpr int initialWindowHeight = 500;

constexpr const char *windowTitle = "Zerthavel";

// Requests double-buffered RGB with depth at the initial place and size, then
// creates the window, which makes its OpenGL context current. Call it after
// glutInit, so that the place and size replace any geometry given on the
// command line.
void openWindow();
