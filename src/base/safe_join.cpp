#include "base/safe_join.h"

#include <algorithm>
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

// The names Windows keeps for devices, in any letter case, alone or with an
// extension: "CON", "nul.txt", "Aux.tar.gz", "COM1", "lpt¹.log"; spaces before
// the dot are dropped as well ("aux .cfg"). The console's CONIN$ and
// CONOUT$ are among them, and the ports take the superscript digits too.
bool deviceName(std::string_view seg) {
  std::string stem(seg.substr(0, seg.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::string_view devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(std::begin(devices), std::end(devices), stem) != std::end(devices)) return true;
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  static constexpr std::string_view numbers[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                 "\u00b9", "\u00b2", "\u00b3"};
  const std::string_view number = std::string_view(stem).substr(3);
  return std::find(std::begin(numbers), std::end(numbers), number) != std::end(numbers);
}

// The segments of a name, "\" and "/" both separating them, empty ones
// included.
std::vector<std::string_view> segmentsOf(std::string_view name) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    out.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

bool portableName(std::string_view relName) {
  for (std::string_view seg : segmentsOf(relName)) {
    if (seg.empty() || seg == "." || seg == "..") continue;
    if (seg.back() == '.' || seg.back() == ' ' || seg.find(':') != std::string_view::npos || deviceName(seg)) {
      return false;
    }
  }
  return true;
}

std::optional<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view relName) {
  if (relName.empty() || relName.front() == '/' || relName.front() == '\\') return std::nullopt;
  std::vector<std::string> segs;
  for (std::string_view seg : segmentsOf(relName)) {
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
