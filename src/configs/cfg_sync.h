#pragma once
// The server's config catalogue in a Valheim profile: the files below
// BepInEx/config, a base copy of the server's last version of every free
// file, and the synchronisation that keeps the member's own values when the
// server publishes a new version.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace twk {

// One entry of the server's catalogue, as this folder needs it: the game
// record's config entries (LCfg) carry these fields and are handed over in
// this form, so that the config files need nothing of the game record.
struct cfgItem {
  std::string name;   // path below BepInEx/config, "/" between folders
  std::string sha;    // lower-case hex SHA-256 of the server's version
  bool free = false;  // the member may edit the file and keeps the edits
};

// Config name -> SHA-256 of the server version last applied to the profile;
// the profile state's "cfgs" map.
using cfgShas = std::map<std::string, std::string>;

// The lower-case hex SHA-256 of the whole file; "" when it cannot be read.
std::string fileSHA(const std::filesystem::path& path);

// One to five "/"-joined segments of 1 to 120 characters from letters,
// digits, blank and _.+@(),'&-, none of them "." or "..".
bool cfgNameOK(const std::string& name);

// A name ending in ".cfg" in any case: a BepInEx file, read as settings and
// merged; any other config is handled as whole text.
bool isBepCfgName(const std::string& name);

// data/profiles/<id>/BepInEx/config/<name>: the copy the game reads.
std::filesystem::path cfgPath(const std::string& id, const std::string& name);
// data/cfgbase/<id>/<name>: the server's version last written, free
// configs only.
std::filesystem::path cfgBasePath(const std::string& id, const std::string& name);

// The server's current version: GET /api/launcher/cfgfile?game=&name=, at
// most 2 MiB read, its SHA-256 equal to cfg.sha.
Result<std::string> fetchCfg(const std::string& id, const cfgItem& cfg);

// Stores bytes as the base copy of a free config; errors are ignored (a
// missing base only keeps more of the member's values at the next merge).
void keepCfgBase(const std::string& id, const std::string& name, const std::string& bytes, const cfgItem& cfg);

// Brings every config of the catalogue, in order, into the profile of the
// game id and records in applied the server version now in place. Locked
// configs are replaced when they differ; free ones the member edited stay,
// and a new server version of a free ".cfg" keeps the member's values.
// Stops at the first bad name, failed download or failed write; what was
// done before it is recorded in applied. A game id that breaks the profile
// id rule fails with "?". The caller holds modsMu and saves the state.
Result<void> syncCfgs(const std::string& id, const std::vector<cfgItem>& cfgs, cfgShas& applied);

// One row of goCfgList.
struct CfgRow {
  std::string name;
  bool free = false;
  bool have = false;     // the profile copy can be read
  bool changed = false;  // and differs from the server's version
};
void to_json(nlohmann::json& j, const CfgRow& r);

// The catalogue with the state of each profile copy; bad names are left
// out, and a bad game id shows every file as missing. Never fails.
std::vector<CfgRow> cfgList(const std::string& id, const std::vector<cfgItem>& cfgs);

// The first entry of that exact, valid name.
Result<cfgItem> findCfg(const std::string& name, const std::vector<cfgItem>& cfgs);

}  // namespace twk
