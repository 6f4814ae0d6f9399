#pragma once
// A small PNG writer for the pictures the demo server draws itself (the live
// map's overview and its detail tiles). Only what those need: 8-bit RGB.
#include <cstdint>
#include <string>
#include <vector>

namespace twk::dev {

// Encodes width × height pixels, given row by row from the top as R, G, B
// bytes, as a PNG file. Throws std::runtime_error when zlib fails.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace twk::dev
