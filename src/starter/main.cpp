// The starter of the installed layout: it lies at the data root, starts the
// highest launcher version installed under App without arguments, and ends.
// The launcher's restart after an update runs it, so a freshly installed
// version takes over without the launcher knowing how versions are chosen.
#include <cstdio>

#include "base/files.h"
#include "platform/platform.h"
#include "starter/newest.h"

int main() {
  namespace fs = std::filesystem;
  // The starter's own folder is the data root; it is also the working folder
  // when the launcher restarts it, but a desktop may start it from anywhere.
  fs::path root = twk::platform::exePath().parent_path();
  std::error_code ec;
  if (root.empty()) root = fs::current_path(ec);
  fs::path exe = twk::newestInstalled(root);
  if (exe.empty()) {
    std::fprintf(stderr, "tidewick: no launcher version installed under %s\n", twk::utf8OfPath(root / "App").c_str());
    return 1;
  }
  auto started = twk::platform::startProgram({.argv = {twk::utf8OfPath(exe)}, .workDir = exe.parent_path(), .env = {}});
  if (!started) {
    std::fprintf(stderr, "tidewick: %s\n", started.error().text.c_str());
    return 1;
  }
  return 0;
}
