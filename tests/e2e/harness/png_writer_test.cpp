// Pictures written by writePng and read back with libpng's own reader: the
// same size, the same pixels, RGB without alpha.

#include "tests/e2e/harness/png_writer.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ReadBack {
    bool ok = false;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    png_uint_32 storedFormat = 0;
    std::vector<unsigned char> rgb;
};

ReadBack readPng(const std::string &path)
{
    ReadBack result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return result;
    }
    result.width = image.width;
    result.height = image.height;
    result.storedFormat = image.format;
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    result.ok = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return result;
}

// Every pixel different from its neighbours and every byte value in use, so
// that swapped channels, flipped rows or a wrong stride all show.
std::vector<unsigned char> pattern(int width, int height)
{
    std::vector<unsigned char> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<unsigned char>(x * 7 + y));
            rgb.push_back(static_cast<unsigned char>(y * 13 + x * 3));
            rgb.push_back(static_cast<unsigned char>(x ^ (y * 5)));
        }
    }
    return rgb;
}

std::string temporaryPath(const std::string &name)
{
    return ::testing::TempDir() + "zerthavel-png-writer-" + name + ".png";
}

struct Size {
    int width;
    int height;
};

class PngRoundTrip : public ::testing::TestWithParam<Size> {};

TEST_P(PngRoundTrip, ReadsBackTheSameSizeAndPixels)
{
    const Size size = GetParam();
    const std::string path =
        temporaryPath(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::vector<unsigned char> rgb = pattern(size.width, size.height);
    ASSERT_TRUE(writePng(path, size.width, size.height, rgb));

    const ReadBack back = readPng(path);
    std::remove(path.c_str());
    ASSERT_TRUE(back.ok) << "libpng could not read " << path;
    EXPECT_EQ(back.width, static_cast<png_uint_32>(size.width));
    EXPECT_EQ(back.height, static_cast<png_uint_32>(size.height));
    EXPECT_EQ(back.storedFormat, static_cast<png_uint_32>(PNG_FORMAT_RGB));
    EXPECT_TRUE(back.rgb == rgb) << "the pixels read back differ from those written";
}

// One pixel; odd widths, whose rows are not a multiple of four bytes; and a
// screen-sized picture far larger than one deflate block.
INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTrip,
                         ::testing::Values(Size{1, 1}, Size{3, 2}, Size{1, 7}, Size{257, 3},
                                           Size{1024, 768}),
                         [](const ::testing::TestParamInfo<Size> &info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(PngWriter, RefusesWhatItCannotWrite)
{
    const std::vector<unsigned char> rgb = pattern(4, 4);
    // Fewer bytes than the size promises.
    const std::string shortPath = temporaryPath("short");
    EXPECT_FALSE(writePng(shortPath, 4, 5, rgb));
    std::remove(shortPath.c_str());
    // No picture at all.
    EXPECT_FALSE(writePng(temporaryPath("empty"), 0, 4, rgb));
    // A folder that does not exist.
    EXPECT_FALSE(writePng(::testing::TempDir() + "no-such-folder/x.png", 4, 4, rgb));
}

} // namespace
