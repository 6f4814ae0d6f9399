#include "core/paths.h"

#include <re2/re2.h>

namespace twk {

namespace {
std::filesystem::path root;
}

void setBaseDir(std::filesystem::path dir) { root = std::move(dir); }
const std::filesystem::path& baseDir() { return root; }
std::filesystem::path dataDir() { return root / "data"; }

bool profileIdOK(const std::string& id) {
  static const RE2 idRe("[a-z0-9][a-z0-9-]{0,40}");
  return RE2::FullMatch(id, idRe);
}

}  // namespace twk
