// The 7 Days to Die profile record, the plan of such a server, and foreign
// mods in the game's own Mods folder.
#include <algorithm>
#include <set>
#include <system_error>

#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/download.h"
#include "mods/mod_pass.h"
#include "mods/seven_days.h"

namespace twk {

ModSplit7 split7(const std::vector<LMod>& mods) {
  ModSplit7 out;
  // The match is exact: "Game" or an empty target goes to the profile.
  for (const auto& m : mods) (m.target == "game" ? out.game : out.profile).push_back(m);
  return out;
}

// Joins the id unchecked, so callers test it with profileIdOK first, as load7 and save7 do.
fs::path profile7Dir(const std::string& id) { return dataDir() / "profiles7" / id; }

fs::path record7Path(const std::string& id) { return profile7Dir(id) / "twk-mods.json"; }

installed load7(const std::string& id) {
  if (!profileIdOK(id)) return {};
  return readInstalled(record7Path(id));
}

Result<void> save7(const std::string& id, const std::string& server, const std::string& steam,
                   const std::vector<instMod>& mods) {
  if (!profileIdOK(id)) return fail("?");
  // The data folder comes first, with its own mode, before folderMode7 is used for the profile
  // beneath it.
  if (auto r = makeDirs(dataDir(), dataDirMode); !r) return r;
  if (auto r = makeDirs(profile7Dir(id), folderMode7); !r) return r;
  return writeInstalled(record7Path(id), installed{server, steam, mods});
}

// Compares the server's keys with the whole mods on record, once for the profile and once for the
// game folder, and adds both into one set of totals. A damaged mod counts twice: with A whole, B
// missing a file and C no longer wanted, a server listing A and B gives load 1 (B) and remove 2 (B
// and C).
ModsPlan plan7(const LGame& game) {
  ModsPlan p;
  p.needed = true;
  auto dir = gameDir(game.steam);
  if (dir) p.gameDir = utf8OfPath(*dir);
  p.noGame = !dir;

  // Also fills wanted, so it has to run before the loop that counts removals.
  auto count = [&p](const std::vector<LMod>& mods, const std::set<std::string>& have, std::set<std::string>& wanted) {
    for (const auto& m : mods) {
      wanted.insert(m.key);
      if (!have.count(m.key)) {
        ++p.load;
        p.bytes += m.size;
      }
    }
  };
  auto [gameMods, profileMods] = split7(game.mods);

  // The profile belongs to this server by its folder; whose mods the game
  // folder holds says the game's install record.
  installed prof = load7(game.id);
  std::set<std::string> haveProfile, wantedProfile;
  // A mod counts as installed only while all its files are there.
  for (const auto& m : prof.mods) {
    if (modWhole(m)) haveProfile.insert(m.key);
  }
  count(profileMods, haveProfile, wantedProfile);
  for (const auto& m : prof.mods) {
    if (!wantedProfile.count(m.key) || !haveProfile.count(m.key)) ++p.remove;
  }

  installed rec = loadInstalled(game.steam);
  std::set<std::string> haveGame, wantedGame;
  // With another server's record haveGame stays empty, so even a mod with a matching key is
  // counted as one to remove and one to load.
  if (rec.server == game.id) {
    for (const auto& m : rec.mods) {
      if (modWhole(m)) haveGame.insert(m.key);
    }
  }
  count(gameMods, haveGame, wantedGame);
  for (const auto& m : rec.mods) {
    if (rec.server != game.id || !wantedGame.count(m.key) || !haveGame.count(m.key)) ++p.remove;
  }

  p.ready = p.load == 0 && p.remove == 0 && !p.noGame;
  return p;
}

bool vanilla7(const std::string& name) {
  std::string lower = name;
  // Folds ASCII letters only, which leaves the bytes of UTF-8 names and the locale out of it:
  // "0_TFP_Harmony" matches "0_tfp_".
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return lower.rfind("0_tfp_", 0) == 0 || lower.rfind("tfp_", 0) == 0;
}

std::vector<std::string> foreign7(const fs::path& game) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(game / "Mods", ec);
  if (ec) return names;
  // An error midway ends the walk and returns the names found so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeEc;
    // An entry whose type cannot be read counts as no folder and is skipped.
    if (!it->is_directory(typeEc)) continue;
    std::string name = utf8OfPath(it->path().filename());
    if (!vanilla7(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result<void> putAside7(const fs::path& game, const std::vector<std::string>& names) {
  // The folder's name holds a non-ASCII letter: written as UTF-8 text, it
  // becomes a path only through pathFromUtf8.
  const fs::path aside = game / pathFromUtf8("Mods (von Tidewick weggeräumt)");
  if (auto r = makeDirs(aside, folderMode7); !r) return r;
  for (const auto& name : names) {
    fs::path dest = aside / pathFromUtf8(name);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a taken name. With
    // "Foo" and "Foo (2)" taken, the folder becomes "Foo (3)".
    for (int n = 2; fs::exists(fs::symlink_status(dest, ec)); ++n) {
      dest = aside / pathFromUtf8(name + " (" + std::to_string(n) + ")");
    }
    // A failure stops here and leaves the folders already moved where they are; the next foreign7
    // no longer lists those.
    fs::rename(game / "Mods" / pathFromUtf8(name), dest, ec);
    if (ec) {
      return fail(L("Konnte eine Mod im Spielordner nicht wegräumen (läuft das Spiel noch?): ",
                    "Could not put a mod in the game folder aside (is the game still running?): ") +
                  name);
    }
  }
  return {};
}

}  // namespace twk
