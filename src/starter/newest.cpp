/*
 * Finds the version to start in one pass over App, keeping the best name so far and building its
 * path at the end.
 */
#include "starter/newest.h"

#include <string>

#include "base/files.h"
#include "platform/platform.h"
#include "update/version.h"

namespace twk {

std::filesystem::path newestInstalled(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(root / "App", ec);
  if (ec) return {};
  std::string best;
  for (const auto& entry : it) {
    std::string name = utf8OfPath(entry.path().filename());
    if (name.size() >= 5 && name.ends_with(".part")) continue;
    std::error_code typeEc;
    if (!fs::is_regular_file(entry.path() / platform::appExeName, typeEc)) continue;
    // For names equal by value the smaller text wins: "0.13" beats "0.13.0", whichever the
    // directory lists first.
    if (best.empty() || verLess(best, name) || (!verLess(name, best) && name < best)) best = name;
  }
  return best.empty() ? fs::path() : root / "App" / pathFromUtf8(best) / platform::appExeName;
}

}  // namespace twk
