/*
 * Builds a complete PNG in memory and then writes it out in one go. WritePng lays out the rows,
 * deflates them as one block and wraps header, data and end mark with PutChunk, which relies on
 * PutBigEndian for its numbers.
 */
#include "harness/png_encoder.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>

namespace vorntest {

namespace {

void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone while the checksum covers type and data, hence the joined
// string. An empty chunk still takes 12 bytes: length, type and checksum.
void PutChunk(std::string& png, const char* type, const std::string& data) {
    PutBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    PutBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                  static_cast<uInt>(typed.size()))));
}

}  // namespace

// The pixels must number at least width * height, as they are indexed without a check.
bool WritePng(const std::string& path, int width, int height, const std::vector<Pixel>& pixels) {
    std::string raw;
    // Each row has one filter byte before its pixels: a 2x2 image needs 2 * (2 * 3 + 1) = 14
    // bytes.
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const Pixel& p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<char>(p.red));
            raw.push_back(static_cast<char>(p.green));
            raw.push_back(static_cast<char>(p.blue));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK) {
        return false;
    }
    // The buffer had the worst-case size; compress2 has put the real one in packedSize.
    packed.resize(packedSize);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

}  // namespace vorntest
