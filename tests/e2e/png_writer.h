#pragma once

#include <string>
#include <vector>

// Writes 8-bit RGB rows, top row first, as a PNG (stored, uncompressed
// deflate): enough to keep what a failing test saw, with no library.
bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgbTopDown);
