/*
 * Encodes an RGB buffer as a PNG by hand. writePng emits the signature and then the header, image
 * data and end chunks, in that order; writeChunk frames each one with its length and checksum. The
 * pixels go into a zlib stream made of uncompressed blocks, so the file is slightly larger than
 * the raw picture.
 */
#include "tests/e2e/png_writer.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace {

// The value is inverted on entry and on return, so an earlier result can be passed as crc to
// continue over more data.
std::uint32_t crc32(const unsigned char *data, size_t length, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // 0u - 1u is all ones and 0u - 0u is zero, so the polynomial is applied only when the
            // bit shifted out is set.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(std::vector<unsigned char> &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

void writeChunk(std::ofstream &file, const char *type, const std::vector<unsigned char> &data)
{
    std::vector<unsigned char> chunk;
    putBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the four length bytes, hence the offset of
    // 4.
    putBigEndian(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
    file.write(reinterpret_cast<const char *>(chunk.data()),
               static_cast<std::streamsize>(chunk.size()));
}

} // namespace

bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgbTopDown)
{
    std::ofstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    file.write(reinterpret_cast<const char *>(signature), sizeof signature);

    std::vector<unsigned char> header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    writeChunk(file, "IHDR", header);

    // Each row: filter byte 0, then the pixels.
    std::vector<unsigned char> raw;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        // The buffer must hold at least width * 3 * height bytes; its size is not checked here.
        const auto row = rgbTopDown.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    // A zlib stream of stored blocks, at most 65535 bytes each.
    std::vector<unsigned char> zlib = {0x78, 0x01};
    // Adler-32 over the unpacked bytes, filter bytes included. It closes the zlib stream with b in
    // the upper half.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    size_t offset = 0;
    // For 1024 x 768, raw has 2,360,064 bytes: 36 full blocks and a last one of 804. The body runs
    // at least once, so empty input still gets its final block.
    do {
        const size_t length = std::min<size_t>(65535, raw.size() - offset);
        const bool last = offset + length == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<unsigned char>(length & 0xff));
        zlib.push_back(static_cast<unsigned char>(length >> 8));
        // The length is repeated with its bits inverted, low byte first: 804 is written as 24 03
        // DB FC in hex.
        zlib.push_back(static_cast<unsigned char>(~length & 0xff));
        zlib.push_back(static_cast<unsigned char>((~length >> 8) & 0xff));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                    raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    putBigEndian(zlib, (b << 16) | a);
    writeChunk(file, "IDAT", zlib);
    writeChunk(file, "IEND", {});
    return static_cast<bool>(file);
}
