#include "games/sync_shared.h"

#include "core/i18n.h"

namespace twk {

std::mutex modsMu;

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
