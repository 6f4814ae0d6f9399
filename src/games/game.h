#pragma once
// The game record as the community server sends it and the page passes it
// back with every game call, and the kind of a game decided from it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/paths.h"

namespace twk {

// One plain mod: one zip archive.
struct LMod {
  std::string folder;  // the mod's name; never used as a path
  std::string target;  // "game", "appdata", anything else: the game's Mods folder
  std::string key;     // 32 lower-case hex digits
  std::string sha256;  // lower-case hex SHA-256 of the archive
  int64_t size = 0;
};

// One Thunderstore package of a Valheim profile.
struct LPkg {
  std::string src;
  std::string owner;
  std::string name;
  std::string version;
  std::string url;
  int64_t size = 0;
  bool pack = false;
  std::string sha;
};

// One config file the server distributes.
struct LCfg {
  std::string name;
  std::string sha;
  int64_t size = 0;
  bool free = false;
};

struct LGame {
  std::string id;
  std::string label;
  std::string steam;
  std::string join;
  std::string address;
  std::vector<LMod> mods;
  std::vector<LPkg> ts;
  std::vector<LCfg> cfgs;
  bool noEac = false;
  bool modded = false;
  bool connect = false;
  std::string connectFolder;
  std::string password;
  std::string banner;
  bool door = false;
  bool clearMods = false;
};

// Listed keys replace the zero values; unknown keys are ignored; a null
// leaves the field empty. A listed key of the wrong type throws.
void from_json(const nlohmann::json& j, LMod& m);
void from_json(const nlohmann::json& j, LPkg& p);
void from_json(const nlohmann::json& j, LCfg& c);
void from_json(const nlohmann::json& j, LGame& g);

enum class GameKind { thunderstore, sevenDays, plain };

// Thunderstore profile when ts is not empty; 7 Days to Die profile when
// steam is "251570" and mods is not empty; plain otherwise.
GameKind gameKind(const LGame& g);


struct gameInfo {
  std::string appData;  // folder name under APPDATA
  std::string exe;      // executable inside the game folder
};

// The built-in table of known games by Steam id. (Called knownGames because
// games() is the community call that fetches the server's list.)
const std::map<std::string, gameInfo>& knownGames();

}  // namespace twk
