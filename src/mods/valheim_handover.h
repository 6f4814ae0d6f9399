#pragma once
// The hand-over to the Valheim profile subsystem: a game whose record lists
// Thunderstore packages is planned, synchronised and started there.
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "mods/game.h"
#include "mods/installed.h"
#include "mods/sync.h"

namespace twk {

// The plan of a Valheim profile game.
ModsPlan tsPlan(const LGame& game);

// Brings a Valheim profile into the server's state.
Result<void> syncTS(const LGame& game, const ModEvents& events);

// Synchronises and starts a Valheim profile game; answers as play does.
Result<nlohmann::json> playTS(const LGame& game, const ModEvents& events);

}  // namespace twk
