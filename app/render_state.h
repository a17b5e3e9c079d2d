#pragma once

// Sets the OpenGL state that holds for the whole run: black clear colour,
// smooth shading, colour material tracking the front faces' ambient and
// diffuse reflectance, depth test and back-face culling. Needs the window's
// context to be current. Lighting itself is switched on by every frame.
void initRenderState();
