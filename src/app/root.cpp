#include "app/root.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/files.h"

namespace twk {

namespace {

bool isAppName(const std::string& name) {
  return name.size() == 3 && std::equal(name.begin(), name.end(), "app", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

std::filesystem::path rootFor(const std::filesystem::path& exe) {
  if (const char* base = std::getenv("TWK_BASE"); base && *base) {
    std::error_code ec;
    if (std::filesystem::is_directory(base, ec)) return base;
  }
  auto dir = exe.parent_path();
  if (isAppName(utf8OfPath(dir.parent_path().filename()))) return dir.parent_path().parent_path();
  return dir;
}

}  // namespace twk
