/*
 * Checks the size against the bytes held, then has libpng write the whole picture in one call.
 */
#include "tests/e2e/harness/png_writer.h"

#include <png.h>

#include <cstddef>

bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgbTopDown)
{
    // Widened before multiplying, as the product can overflow an int: 4 × 5 pixels need 60 bytes,
    // so 48 are refused.
    if (width <= 0 || height <= 0 ||
        rgbTopDown.size() <
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Row stride 0: rows packed one after another, as the caller holds them.
    const int written =
        png_image_write_to_file(&image, path.c_str(), 0, rgbTopDown.data(), 0, nullptr);
    png_image_free(&image);
    return written != 0;
}
