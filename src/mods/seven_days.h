#pragma once
// 7 Days to Die servers: a profile folder of their own (data/profiles7/<id>)
// whose Mods folder holds the server's mods, the game folder's mods handled
// like plain ones, foreign mods in the game's own Mods folder, and the start
// with the profile as the user data folder.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "games/game.h"
#include "games/steam.h"
#include "mods/installed.h"
#include "mods/sync.h"

namespace twk {

// The mode of the folders this subsystem creates: the profile, its Mods
// folder and the put-aside folder, which the game and the player open.
inline constexpr std::filesystem::perms folderMode7 = std::filesystem::perms(0755);

// data/profiles7/<id>; only for an id that passes profileIdOK.
std::filesystem::path profile7Dir(const std::string& id);

// data/profiles7/<id>/twk-mods.json; only for an id that passes profileIdOK.
std::filesystem::path record7Path(const std::string& id);

// The profile's record; empty when missing, unreadable or for a bad id.
installed load7(const std::string& id);

// Creates the profile folder (0755) and writes its record; "?" for a bad id.
Result<void> save7(const std::string& id, const std::string& server, const std::string& steam,
                   const std::vector<instMod>& mods);

// A server's mods split into those for the game folder (target exactly
// "game") and those for the profile (every other target), each in the
// server's order.
struct ModSplit7 {
  std::vector<LMod> game;
  std::vector<LMod> profile;
};
ModSplit7 split7(const std::vector<LMod>& mods);

// The plan of a 7 Days to Die server: game-folder and profile mods together.
ModsPlan plan7(const LGame& game);

// True for the game's own mod folders ("0_tfp_…", "tfp_…" in any case).
bool vanilla7(const std::string& name);

// The folders in the game's Mods folder that are not the game's own, in
// byte order; none when that folder is missing or unreadable.
std::vector<std::string> foreign7(const std::filesystem::path& game);

// Moves the named folders from the game's Mods folder into
// "Mods (von Tidewick weggeräumt)", numbering names that are taken.
Result<void> putAside7(const std::filesystem::path& game, const std::vector<std::string>& names);

// Brings the game folder and the profile into the server's state; takes
// modsMu for each of the two parts.
Result<void> sync7(const LGame& game, const ModEvents& events);

// Synchronises, checks for foreign mods and starts the game with the
// profile. Answers noGame, foreignMods or started "profile".
Result<nlohmann::json> play7(const LGame& game, const ModEvents& events, const SteamWait& wait = {});

}  // namespace twk
