#pragma once
// Lower-case hexadecimal text of bytes, as digests and states are written.
#include <cstddef>
#include <string>

namespace twk {

inline std::string hexLower(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace twk
