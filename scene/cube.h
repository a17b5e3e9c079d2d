#pragma once

// Sends a cube of edge 2 centred on the origin as one batch of six quads,
// each with its outward unit normal and its corners counter-clockwise as
// seen from outside, so back-face culling keeps exactly the faces turned to
// the viewer. Takes the current matrix, colour and material as it finds them.
void drawCube();
