#include "kinds/sync.h"

#include "mods/sync.h"
#include "profiles/profile_sync.h"

namespace twk {

Result<void> syncMods(const LGame& game, const ModEvents& events) {
  if (!game.ts.empty()) return syncTS(game, events);
  return syncPlain(game, events);
}

}  // namespace twk
