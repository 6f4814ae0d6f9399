#include "base/safe_join.h"

#include <string>
#include <vector>

#include "base/files.h"

namespace twk {

namespace {

// "C:" and the like: on Windows a segment in this form names a drive (with
// or without a path after it) and would replace everything joined before
// it. Refused on every system, so that an archive behaves the same wherever
// it is unpacked.
bool driveForm(std::string_view seg) {
  if (seg.size() < 2 || seg[1] != ':') return false;
  char c = seg[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view relName) {
  if (relName.empty() || relName.front() == '/' || relName.front() == '\\') return std::nullopt;
  std::vector<std::string> segs;
  size_t start = 0;
  while (start <= relName.size()) {
    size_t end = relName.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relName.size();
    std::string_view seg = relName.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A step above base leaves it, even when later segments come back.
      if (segs.empty()) return std::nullopt;
      segs.pop_back();
      continue;
    }
    if (driveForm(seg)) return std::nullopt;
    const std::filesystem::path part = pathFromUtf8(seg);
    if (part.has_root_path() || part.has_root_name()) return std::nullopt;
    segs.emplace_back(seg);
  }
  if (segs.empty()) return std::nullopt;
  std::filesystem::path out = base;
  for (const auto& s : segs) out /= pathFromUtf8(s);
  return out;
}

}  // namespace twk
