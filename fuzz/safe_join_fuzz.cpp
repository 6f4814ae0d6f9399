// Archive entry names through the unpack path rule. The input is an entry
// name as an archive may hold it.
//
// Properties: a joined path is strictly below the base, made of the name's
// own segments only, and holds no "." or ".." part and no root; a name that
// starts with a separator, holds a drive or climbs above the base is
// refused.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/safe_join.h"
#include "fuzz_check.h"

namespace {

using twk::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path base = "/srv/game/Mods";
  auto joined = twk::safeJoin(base, name);

  // The rule, walked independently: climbing above the base, a rooted name
  // or a drive segment refuses the name.
  bool refuse = name.empty() || name.front() == '/' || name.front() == '\\';
  int depth = 0;
  size_t from = 0;
  while (!refuse && from <= name.size()) {
    size_t end = name.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = name.size();
    std::string_view seg = name.substr(from, end - from);
    from = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (--depth < 0) refuse = true;
      continue;
    }
    if (seg.size() >= 2 && seg[1] == ':' && ((seg[0] >= 'A' && seg[0] <= 'Z') || (seg[0] >= 'a' && seg[0] <= 'z'))) {
      refuse = true;
    }
    ++depth;
  }
  if (depth == 0) refuse = true;
  if (refuse) {
    check(!joined.has_value(), "a name that leaves or names the base is refused", name);
    return 0;
  }
  check(joined.has_value(), "a name that stays below the base is joined", name);

  std::filesystem::path rel = joined->lexically_relative(base);
  check(!rel.empty() && *rel.begin() != "..", "the joined path is below the base", joined->string());
  check(joined->lexically_normal() == *joined, "the joined path holds no . or .. part and no doubled separator",
        joined->string());
  check(joined->string().starts_with(base.string() + "/"), "the joined path starts with the base", joined->string());
  for (const auto& part : rel) {
    check(part != "." && part != ".." && !part.has_root_path(), "every part is a plain name", part.string());
    check(name.find(part.string()) != std::string_view::npos, "every part comes from the name", part.string());
  }
  return 0;
}
