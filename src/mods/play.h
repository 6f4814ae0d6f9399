#pragma once
// The start of a plain game and the connection file of 7 Days to Die's
// connection mod, and what a start hands to the desktop.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "games/game.h"
#include "games/steam.h"
#include "games/sync_shared.h"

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

// The start rules of a plain game after its mods are in place: the game
// with "-noeac" through Steam, a Steam link, or the address copied.
// Answers noGame or started (with address where it was copied).
Result<nlohmann::json> startPlain(const LGame& game, const StartKit& kit);

// Writes the game's address into verbinden.txt of the connection mod's
// folder when the record asks for it and the folder exists; never fails.
void connect7(const LGame& game);

// Whether the record's connectFolder may name a folder inside the game's
// Mods folder: not empty, and no separator, dot or drive colon.
bool connectFolderOK(const std::string& folder);

}  // namespace twk
