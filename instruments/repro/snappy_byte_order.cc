// Whether the snappy library linked in reads and writes snappy's format,
// which is the same on every byte order: it decodes a stream written here by
// hand from the format's description, and decodes what it encodes itself.
// apitrace writes its traces through snappy, so a library built with the
// wrong idea of the machine's byte order writes traces no reader can read.
#include <snappy.h>

#include <cstdio>
#include <string>

int main()
{
    int failures = 0;
    // Twenty 'a's: the length as a varint (20), a literal of one byte (tag
    // 0x00, then 'a'), and a copy of 19 bytes from one byte back with a
    // two-byte offset (tag (19 - 1) << 2 | 2 = 0x4a, offset 1 as 01 00, least
    // significant byte first).
    const char stream[] = {0x14, 0x00, 'a', 0x4a, 0x01, 0x00};
    std::string decoded;
    if (!snappy::Uncompress(stream, sizeof stream, &decoded) || decoded != std::string(20, 'a')) {
        std::printf("FAILED: the stream 14 00 61 4a 01 00 does not decode to twenty 'a's\n");
        ++failures;
    } else {
        std::printf("ok: a stream written from the format decodes\n");
    }
    // A text with repeats at several distances, as a trace's calls have.
    std::string text;
    for (int line = 0; line < 400; ++line) {
        text += "glRotatef(" + std::to_string(line % 360) + ", 1, 1, 0) frame " +
                std::to_string(line) + "\n";
    }
    std::string compressed;
    std::string back;
    snappy::Compress(text.data(), text.size(), &compressed);
    if (!snappy::Uncompress(compressed.data(), compressed.size(), &back) || back != text) {
        std::printf("FAILED: %zu bytes compressed to %zu do not decompress to themselves\n",
                    text.size(), compressed.size());
        ++failures;
    } else {
        std::printf("ok: %zu bytes compressed to %zu and back\n", text.size(), compressed.size());
    }
    return failures == 0 ? 0 : 1;
}
