#pragma once
// The record of the plain mods installed for a game, the game folder, the
// folder each mod is unpacked into, and the mod plan.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "games/game.h"
#include "games/steam.h"
#include "games/sync_shared.h"

namespace twk {

struct instMod {
  std::string key;
  std::string folder;
  std::vector<std::string> files;   // every path the archive wrote, in archive order
  std::vector<std::string> backup;  // paths that existed before and were saved; left out when empty
};

struct installed {
  std::string server;
  std::string app;
  std::vector<instMod> mods;
};

void to_json(nlohmann::ordered_json& j, const instMod& m);
void from_json(const nlohmann::json& j, instMod& m);
void to_json(nlohmann::ordered_json& j, const installed& r);
void from_json(const nlohmann::json& j, installed& r);

// data/mods-<steam>.json, the record of one game; only a Steam id that
// passes the rule (steamIdOK) may name it, so that no id reaches outside the
// data folder.
std::filesystem::path installedPath(const std::string& steam);

// Reads a record file; the empty record when it is missing, unreadable or
// not a record.
installed readInstalled(const std::filesystem::path& path);

// Writes a record file whole (JSON, one-space indent, writeFileAtomic).
Result<void> writeInstalled(const std::filesystem::path& path, const installed& rec);

// data/mods-<steam>.json (after the one-time move of data/mods.json); the
// empty record when missing, unreadable or for a Steam id that breaks the
// rule (empty or 1 to 10 digits).
installed loadInstalled(const std::string& steam);

// Writes the record whole; "?" for a Steam id that breaks the rule.
Result<void> saveInstalled(const std::string& server, const std::string& steam, const std::vector<instMod>& mods);

struct ModTarget {
  std::filesystem::path dir;
  bool flat = false;  // drop the archive's first path level
};

// Where a mod with this target is unpacked for this game.
Result<ModTarget> targetDir(const std::string& steam, const std::string& target, const std::filesystem::path& game);

// The plan of a plain game (goModsPlan for a game that is neither a
// Valheim nor a 7 Days to Die profile); never fails.
ModsPlan planPlain(const LGame& game);

}  // namespace twk
