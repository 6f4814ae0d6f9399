// Steam's values and the process check for Linux. Steam for Linux keeps no
// registry: its root is the folder that ~/.steam/steam points to (or, on
// installations without that link, ~/.local/share/Steam), and its program is
// the `steam` command on PATH. There is no machine-wide value.
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/files.h"
#include "platform/platform.h"

namespace twk::platform {

namespace {

std::filesystem::path homeDir() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}

// The folder with links resolved, or "" when it is not a folder.
std::string resolvedFolder(const std::filesystem::path& p) {
  std::error_code ec;
  auto real = std::filesystem::canonical(p, ec);
  if (ec || !std::filesystem::is_directory(real, ec)) return "";
  return real.string();
}

// The first executable file called name in a PATH folder, as a full path.
std::string onPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string_view all(path);
  size_t start = 0;
  while (start <= all.size()) {
    size_t colon = all.find(':', start);
    if (colon == std::string_view::npos) colon = all.size();
    std::string_view dir = all.substr(start, colon - start);
    start = colon + 1;
    // An empty entry would mean the current folder, which is no place to
    // look for the program the launcher hands its users over to.
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
      return std::filesystem::absolute(candidate, ec).string();
    }
  }
  return "";
}

}  // namespace

SteamValues steamValues() {
  SteamValues v;
  std::filesystem::path home = homeDir();
  if (!home.empty()) {
    v.path = resolvedFolder(home / ".steam" / "steam");
    if (v.path.empty()) v.path = resolvedFolder(home / ".local" / "share" / "Steam");
  }
  v.exe = onPath("steam");
  return v;
}

bool processRunning(const std::string& name) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // stat holds "pid (comm) state ..."; the name may itself contain ")" and
    // blanks, so it ends at the last ")". A zombie has ended and only waits
    // for its parent, so it does not count as running.
    auto stat = readFile(it->path() / "stat");
    if (!stat) continue;
    auto open = stat->find('(');
    auto close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat->size()) continue;
    if (std::string_view(*stat).substr(open + 1, close - open - 1) != name) continue;
    char state = (*stat)[close + 2];
    if (state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace twk::platform
