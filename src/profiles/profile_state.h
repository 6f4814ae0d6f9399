#pragma once
// Valheim profiles: one folder per game server under data/profiles holding a
// whole BepInEx installation, the record of what is in it, the rules for
// package keys and download addresses, and the plan shown on the game page.
#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "configs/cfg_sync.h"
#include "games/game.h"
#include "games/steam.h"
#include "games/sync_shared.h"

namespace twk {

// Valheim's Steam app id: a profile game is always Valheim, whatever the
// record's steam field says.
inline constexpr const char* valheimApp = "892970";

// The mode of the folders and files written into a profile and into the
// Valheim folder, which the game and the player open.
inline constexpr std::filesystem::perms profDirMode = std::filesystem::perms(0755);

// What a profile holds: package key -> installed version, and config name
// -> SHA-256 of the server version last applied.
struct profState {
  std::map<std::string, std::string> pkgs;
  cfgShas cfgs;
};

// The game record's config entries in the form the config files work with.
std::vector<cfgItem> cfgItems(const std::vector<LCfg>& cfgs);

// data/profiles/<id>; only for an id that passes profileIdOK.
std::filesystem::path profileDir(const std::string& id);

// The profile's tidewick.json; the empty state when it is missing,
// unreadable or not JSON, or for an id that breaks the rule. Takes no lock.
profState loadProf(const std::string& id);

// Writes tidewick.json whole (sorted keys, one-space indent, no final line
// break, cfgs left out when empty) into the existing profile folder; "?" for
// a bad id, else the write's error. Callers hold modsMu.
Result<void> saveProf(const std::string& id, const profState& state);

// The package key: owner + "-" + name.
std::string full(const LPkg& pkg);

// True when the key matches pkgNameRe: 1 to 80 of [A-Za-z0-9_], "-", then 1
// to 120 of them.
bool pkgKeyOK(const std::string& key);

// True for a version text that can be part of a file name: 1 to 100
// printable ASCII characters without "/", "\\" or ":", and not "." or "..".
// The server's version is compared as text, but it also names the archive
// in the download folder.
bool pkgVersionOK(const std::string& version);

// data/dl/<key>-<version>.zip, where a package's archive is downloaded to;
// nothing unless the name stays one file directly inside data/dl, whatever
// the key and version hold.
std::optional<std::filesystem::path> pkgArchivePath(const std::string& key, const std::string& version);

// Whether the package's download address may be used: a community package
// by its server path and hash length, any other only over https from the
// Thunderstore package hosts (or, with TWK_TEST_ANYURL=1, any address that
// is not https).
bool pkgURLOK(const LPkg& pkg);

// Whether Doorstop's winhttp.dll stands in the Valheim folder; no for "".
bool doorstopInGame(const std::filesystem::path& gameDir);

// goModsPlan for a game whose ts list is not empty; never fails, takes no
// lock (it may show a synchronisation half-way).
ModsPlan tsPlan(const LGame& game);

// Written into the download folder (data/dl/<key>.remove, naming the
// profile's state file) before a package's folders go, and dropped once the
// state without it is saved: a removal cut off by a kill leaves a state that
// still names the package while its files are gone, and only this note tells
// that it is not whole.
std::filesystem::path pkgRemovalNote(const std::string& key);

// The packages of the profile whose removal a killed run cut off.
std::vector<std::string> cutRemovals(const std::string& id);

}  // namespace twk
