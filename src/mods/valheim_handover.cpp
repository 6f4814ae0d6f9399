// Valheim profiles (Thunderstore packages, BepInEx and Doorstop) are not part
// of this build yet. Until they are, such a game shows as needing its mods
// and never ready, and installing or playing it fails with a plain sentence
// instead of touching anything on the PC.
#include "mods/valheim_handover.h"

#include "core/i18n.h"

namespace twk {

namespace {

Error notYet() {
  return Error{L("Valheim-Profile kann diese Version des Launchers noch nicht einrichten",
                 "This version of the launcher cannot set up Valheim profiles yet")};
}

}  // namespace

ModsPlan tsPlan(const LGame& game) {
  ModsPlan p;
  p.needed = !game.ts.empty();
  return p;
}

Result<void> syncTS(const LGame&, const ModEvents&) { return tl::unexpected(notYet()); }

Result<nlohmann::json> playTS(const LGame&, const ModEvents&) { return tl::unexpected(notYet()); }

}  // namespace twk
