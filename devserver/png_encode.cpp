/*
 * Packs raw RGB rows into a PNG held in memory. The pixel count is checked first, since the row
 * pointers rely on it; then the rows are filtered into one buffer, compressed as a single zlib
 * stream and wrapped in chunks.
 */
#include "png_encode.h"

#include <zlib.h>

#include <stdexcept>

namespace twk::dev {

namespace {

// PNG stores integers high byte first: 258 becomes the bytes 0, 0, 1, 2.
void putBe32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  putBe32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so those two are joined first.
  std::string body = std::string(type, 4) + data;
  out += body;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  putBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  const size_t stride = static_cast<size_t>(width) * 3;
  if (width <= 0 || height <= 0 || rgb.size() != stride * static_cast<size_t>(height))
    throw std::runtime_error("encodePng: pixel count does not match the size");

  // Every row uses the "Sub" filter: terrain changes slowly from pixel to
  // pixel, so storing differences makes the pictures a good deal smaller.
  std::string raw;
  raw.reserve((stride + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rgb.data() + stride * static_cast<size_t>(y);
    raw += static_cast<char>(1);
    // The first pixel has no left neighbour and goes in unchanged. Differences wrap modulo 256: 10
    // after 250 is stored as 16, and a reader gets 266, which is 10 again.
    for (size_t i = 0; i < stride; ++i)
      raw += static_cast<char>(i < 3 ? row[i] : static_cast<uint8_t>(row[i] - row[i - 3]));
  }

  // Goes in as the room available and comes back as the bytes used.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK)
    throw std::runtime_error("encodePng: zlib could not compress the picture");
  packed.resize(packedSize);

  std::string header;
  putBe32(header, static_cast<uint32_t>(width));
  putBe32(header, static_cast<uint32_t>(height));
  header += std::string{8, 2, 0, 0, 0};  // 8 bits per channel, RGB, deflate, standard filters, no interlace

  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace twk::dev
