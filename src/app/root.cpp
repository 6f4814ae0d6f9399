/*
 * Chooses the data root from an environment override or from where the executable lies.
 */
#include "app/root.h"

#include <algorithm>
#include <cctype>

#include "base/files.h"
#include "platform/platform.h"

namespace twk {

namespace {

bool isAppName(const std::string& name) {
  // The size test must come first: std::equal reads as many characters of "app" as name has.
  return name.size() == 3 && std::equal(name.begin(), name.end(), "app", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

std::filesystem::path rootFor(const std::filesystem::path& exe) {
  if (auto base = platform::envVar("TWK_BASE"); base && !base->empty()) {
    std::error_code ec;
    auto dir = pathFromUtf8(*base);
    if (std::filesystem::is_directory(dir, ec)) return dir;
  }
  // /t/App/v1/x gives /t, while /t/v1/x gives /t/v1.
  auto dir = exe.parent_path();
  if (isAppName(utf8OfPath(dir.parent_path().filename()))) return dir.parent_path().parent_path();
  return dir;
}

}  // namespace twk
