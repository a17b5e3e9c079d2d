// The colours read out of an X image: by its masks, in its byte order and
// bits per pixel, so that a big-endian X server's pixels and a visual that
// puts its colours elsewhere than the usual places read as they are shown.

#include "tests/support/x_window.h"

// After GoogleTest, whose templates Xlib's macros (None, Bool) would break.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<unsigned char, 3>;

// How an image holds its pixels: byte order, bits per pixel, depth and the
// red, green and blue masks.
struct ImageFormat {
    int byteOrder;
    int bitsPerPixel;
    int depth;
    std::array<unsigned long, 3> masks;
};

struct ImageCase {
    std::string name;
    ImageFormat format;
    std::vector<unsigned char> bytes; // one row of two pixels, as the server sends them
    std::array<Rgb, 2> pixels;
};

void PrintTo(const ImageCase &c, std::ostream *out)
{
    *out << c.name;
}

// The program's gold (255, 160, 0) and a dark blue-grey (16, 32, 64), as each
// pixel format holds them.
const std::vector<ImageCase> &imageCases()
{
    constexpr Rgb gold{255, 160, 0};
    constexpr Rgb grey{16, 32, 64};
    static const std::vector<ImageCase> cases = {
        {"LittleEndianScreen",
         {LSBFirst, 32, 24, {0xff0000, 0xff00, 0xff}},
         {0x00, 0xa0, 0xff, 0x00, 0x40, 0x20, 0x10, 0x00},
         {gold, grey}},
        {"BigEndianScreen",
         {MSBFirst, 32, 24, {0xff0000, 0xff00, 0xff}},
         {0x00, 0xff, 0xa0, 0x00, 0x00, 0x10, 0x20, 0x40},
         {gold, grey}},
        // The masks Mesa gives a GLX visual on s390x.
        {"BytesInMemoryOrderMasks",
         {MSBFirst, 32, 32, {0xff00, 0xff0000, 0xff000000}},
         {0x00, 0xa0, 0xff, 0x00, 0x40, 0x20, 0x10, 0x00},
         {gold, grey}},
        {"PackedBgr",
         {MSBFirst, 24, 24, {0xff, 0xff00, 0xff0000}},
         {0x00, 0xa0, 0xff, 0x40, 0x20, 0x10},
         {gold, grey}},
        // 5, 6 and 5 bits: (31, 40, 0) and (2, 8, 8).
        {"Rgb565",
         {LSBFirst, 16, 16, {0xf800, 0x07e0, 0x001f}},
         {0x00, 0xfd, 0x08, 0x11},
         {Rgb{255, 162, 0}, Rgb{16, 32, 66}}},
    };
    return cases;
}

class DecodeXImageTest : public testing::TestWithParam<ImageCase> {};

TEST_P(DecodeXImageTest, ReadsEachPixelByTheImagesMasks)
{
    const ImageCase &c = GetParam();
    std::vector<unsigned char> bytes = c.bytes;
    XImage image{};
    image.width = 2;
    image.height = 1;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char *>(bytes.data());
    image.byte_order = c.format.byteOrder;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = c.format.byteOrder;
    image.bitmap_pad = 8;
    image.depth = c.format.depth;
    image.bits_per_pixel = c.format.bitsPerPixel;
    image.bytes_per_line = static_cast<int>(bytes.size());
    image.red_mask = c.format.masks[0];
    image.green_mask = c.format.masks[1];
    image.blue_mask = c.format.masks[2];
    ASSERT_NE(XInitImage(&image), 0);

    const XImageRgb rgb = decodeXImage(image);

    ASSERT_EQ(rgb.width, 2);
    ASSERT_EQ(rgb.height, 1);
    for (int x = 0; x < 2; ++x) {
        const unsigned char *p = rgb.at(x, 0);
        EXPECT_EQ((Rgb{p[0], p[1], p[2]}), c.pixels[static_cast<size_t>(x)]) << "pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, DecodeXImageTest, testing::ValuesIn(imageCases()),
                         [](const testing::TestParamInfo<ImageCase> &info) {
                             return info.param.name;
                         });

} // namespace
