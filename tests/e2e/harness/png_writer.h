#pragma once

#include <string>
#include <vector>

// Writes 8-bit RGB rows, top row first, as a PNG through libpng. False if
// the rows are shorter than width × height pixels or the file cannot be
// written.
bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgbTopDown);
