#include "update/version.h"

#include <limits>

namespace twk {

std::array<uint64_t, 3> versionParts(std::string_view v) {
  constexpr uint64_t top = std::numeric_limits<uint64_t>::max();
  std::array<uint64_t, 3> out{};
  size_t stored = 0;
  uint64_t cur = 0;
  // The text is read with a "." appended, so the last number is stored too.
  auto store = [&] {
    if (stored < out.size()) out[stored++] = cur;
    cur = 0;
  };
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      uint64_t d = static_cast<uint64_t>(c - '0');
      cur = cur > (top - d) / 10 ? top : cur * 10 + d;
    } else if (c == '.') {
      store();
    }
  }
  store();
  return out;
}

bool verLess(std::string_view a, std::string_view b) { return versionParts(a) < versionParts(b); }

}  // namespace twk
