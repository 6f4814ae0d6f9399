#include "games/sync_shared.h"

#include <system_error>
#include <vector>

#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"

namespace twk {

std::mutex modsMu;

void dropStagedNotes() {
  // Only synchronisations write into the download folder, and they all hold
  // modsMu: every staging file in it is a leftover.
  std::error_code ec;
  std::vector<fs::path> staged;
  for (const auto& e : fs::directory_iterator(dataDir() / "dl", ec)) {
    if (stagedTarget(utf8OfPath(e.path().filename()))) staged.push_back(e.path());
  }
  for (const auto& p : staged) fs::remove(p, ec);
}

void to_json(nlohmann::json& j, const ModsPlan& p) {
  j = nlohmann::json{{"needed", p.needed}, {"ready", p.ready},   {"load", p.load},       {"bytes", p.bytes},
                     {"remove", p.remove}, {"gameDir", p.gameDir}, {"noGame", p.noGame}, {"other", p.other}};
}

Error errModList() {
  return Error{L("Unverständliche Mod-Liste vom Server", "Unclear mod list from the server")};
}

int loadPercent(int64_t part, int64_t whole) {
  if (whole < 1) return 100;
  return static_cast<int>(part * 100 / whole);
}

}  // namespace twk
