#pragma once
// The synchronisation of a game's mods, handed to the subsystem of its kind.
#include "base/result.h"
#include "games/game.h"
#include "games/sync_shared.h"

namespace twk {

// A game with Thunderstore packages goes to syncTS (its profile), every
// other game to syncPlain: removes what the server no longer wants, then
// loads the missing mods. Takes modsMu for the whole run. Fails with
// errNoGD() when a game folder is needed and none is found.
Result<void> syncMods(const LGame& game, const ModEvents& events);

}  // namespace twk
