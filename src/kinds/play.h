#pragma once
// "Install" and "Play" for every kind of game: the door call, the
// synchronisation of the game's kind, the connection file and the start.
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "games/game.h"
#include "games/sync_shared.h"
#include "mods/play.h"

namespace twk {

// goInstall: brings the game's mods into the server's state. Answers
// {"noGame":true} when no game folder is found, else {"installed":n}.
Result<nlohmann::json> install(const LGame& game, const ModEvents& events);

// goPlay: door call when asked, synchronisation, then the start the record
// asks for. Answers noGame, started (with address where it was copied) or,
// for 7 Days to Die, foreignMods.
Result<nlohmann::json> play(const LGame& game, const ModEvents& events, const StartKit& kit = desktopKit());

}  // namespace twk
