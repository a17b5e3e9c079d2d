#pragma once

// Lighting and material, sent anew at the start of every frame: two
// positional gold-toned lights at (3, 3, 0) and (-3, -3, 0), taken under the
// model-view matrix in force when this runs; white specular reflectance with
// shininess 20 on front faces; ambient and diffuse reflectance follow the
// current colour through colour material.
void setupLighting();
