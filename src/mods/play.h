#pragma once
// "Install" and "Play" for every kind of game: the door call, the
// synchronisation of the game's kind, the connection file and the start.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "mods/game.h"
#include "mods/steam.h"
#include "mods/sync.h"

namespace twk {

// What a start hands to the desktop. The launcher uses its own services;
// tests put recorders in.
struct StartKit {
  std::function<Result<void>(const std::string&)> open;  // a link, to the system's opener
  std::function<Result<void>(const std::string&)> copy;  // a text, to the clipboard
  SteamWait steam;
};

// openURL, clipboardWrite and the real waits for Steam.
StartKit desktopKit();

// goInstall: brings the game's mods into the server's state. Answers
// {"noGame":true} when no game folder is found, else {"installed":n}.
Result<nlohmann::json> install(const LGame& game, const ModEvents& events);

// goPlay: door call when asked, synchronisation, then the start the record
// asks for. Answers noGame, started (with address where it was copied) or,
// for 7 Days to Die, foreignMods.
Result<nlohmann::json> play(const LGame& game, const ModEvents& events, const StartKit& kit = desktopKit());

// Writes the game's address into verbinden.txt of the connection mod's
// folder when the record asks for it and the folder exists; never fails.
void connect7(const LGame& game);

}  // namespace twk
