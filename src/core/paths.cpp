#include "core/paths.h"

#include <re2/re2.h>

#include "base/safe_join.h"

namespace twk {

namespace {
std::filesystem::path root;
}

void setBaseDir(std::filesystem::path dir) { root = std::move(dir); }
const std::filesystem::path& baseDir() { return root; }
std::filesystem::path dataDir() { return root / "data"; }

bool profileIdOK(const std::string& id) {
  static const RE2 idRe("[a-z0-9][a-z0-9-]{0,40}");
  // The pattern lets through the names Windows keeps for devices ("con",
  // "com1"), which can be no folder there.
  return RE2::FullMatch(id, idRe) && portableName(id);
}

}  // namespace twk
