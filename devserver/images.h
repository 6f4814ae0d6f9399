#pragma once
// Banner pictures of the demo servers, painted and encoded in code at start so
// that the repository holds no image files. Three small encoders: PNG (with
// an own deflate), baseline JPEG and lossless WebP; each writes a complete,
// valid file that browsers and image tools open.
#include <cstdint>
#include <string>
#include <vector>

namespace twk::dev {

// An 8-bit RGB picture, rows top to bottom, three bytes per pixel.
struct Raster {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> rgb;
};

// Colours of a painted landscape: sky from top to horizon, sun, two ridges
// and the water in front.
struct Scenery {
  uint32_t skyTop, skyLow, sun, farRidge, nearRidge, water;
  uint32_t seed;  // varies the ridges' shape
};

// Paints a landscape of w x h pixels.
Raster paintScenery(int w, int h, const Scenery& s);

// Encoders; each answers the whole file.
std::string encodePng(const Raster& r);
std::string encodeJpeg(const Raster& r, int quality);
std::string encodeWebpLossless(const Raster& r);

// A zlib stream (RFC 1950) of the bytes, compressed with fixed Huffman codes.
std::string zlibCompress(const std::string& bytes);

}  // namespace twk::dev
