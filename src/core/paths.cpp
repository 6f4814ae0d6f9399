#include "core/paths.h"

namespace twk {

namespace {
std::filesystem::path root;
}

void setBaseDir(std::filesystem::path dir) { root = std::move(dir); }
const std::filesystem::path& baseDir() { return root; }
std::filesystem::path dataDir() { return root / "data"; }

}  // namespace twk
