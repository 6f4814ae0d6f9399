#pragma once
// Bringing the plain mods on the PC into the state a server prescribes,
// with progress events for the page.
#include "base/result.h"
#include "games/game.h"
#include "games/sync_shared.h"

namespace twk {

// Removes what the server no longer wants (or another server installed),
// then downloads and unpacks the missing mods in the server's order. The
// record is saved after the removals and after every mod, so an interrupted
// run leaves it listing exactly what is whole. Takes modsMu. Fails with
// errNoGD() when a game folder is needed and none is found. Valheim profile
// games never come here (syncMods hands them to syncTS).
Result<void> syncPlain(const LGame& game, const ModEvents& events);

}  // namespace twk
