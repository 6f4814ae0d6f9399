// Synchronising and starting a 7 Days to Die server: its game-folder mods
// like a plain game's, the others into its own profile, and the game started
// with that profile as its user data folder.
#include <set>
#include <system_error>

#include "base/files.h"
#include "core/paths.h"
#include "mods/mod_pass.h"
#include "mods/play.h"
#include "mods/seven_days.h"

namespace twk {

Result<void> sync7(const LGame& game, const ModEvents& events) {
  if (!profileIdOK(game.id)) return fail("?");
  auto [gameMods, profileMods] = split7(game.mods);
  LGame gamePart = game;
  gamePart.mods = std::move(gameMods);

  if (auto r = syncPlain(gamePart, events); !r) return r;

  std::lock_guard lock(modsMu);
  dropStaging(record7Path(game.id));
  installed prof = load7(game.id);
  if (auto r = checkKeys(profileMods); !r) return r;
  std::set<std::string> wanted;
  for (const auto& m : profileMods) wanted.insert(m.key);
  auto removed = removePass(prof.mods, [&](const instMod& m) { return wanted.count(m.key) > 0; }, events,
                            record7Path(game.id), [&](const std::vector<instMod>& mods) { return save7(game.id, game.id, game.steam, mods); });
  if (!removed) return tl::unexpected(removed.error());
  std::vector<instMod> kept = std::move(*removed);

  LoadList list = announcePlan(profileMods, kept, events);
  const fs::path modsDir = profile7Dir(game.id) / "Mods";
  if (auto r = makeDirs(modsDir, folderMode7); !r) return r;
  // Profile mods always go into the profile, whatever their target says.
  ModLoad run{{game.id, game.steam, std::move(kept)},
              [&](const LMod&) { return Result<ModTarget>(ModTarget{modsDir, false}); },
              [&](const std::vector<instMod>& mods) { return save7(game.id, game.id, game.steam, mods); },
              record7Path(game.id)};
  return loadMods(list, run, events);
}

Result<nlohmann::json> play7(const LGame& game, const ModEvents& events, const SteamWait& wait) {
  auto dir = gameDir(game.steam);
  if (!dir) return nlohmann::json{{"noGame", true}};
  if (auto r = sync7(game, events); !r) {
    if (r.error().kind == ErrorKind::noGameDir) return nlohmann::json{{"noGame", true}};
    return tl::unexpected(r.error());
  }

  // Mods in the game's own Mods folder would load next to the server's.
  if (auto foreign = foreign7(*dir); !foreign.empty()) {
    if (!game.clearMods) return nlohmann::json{{"foreignMods", foreign}};
    if (auto r = putAside7(*dir, foreign); !r) return tl::unexpected(r.error());
  }

  connect7(game);
  if (auto r = ensureSteam(wait); !r) return tl::unexpected(r.error());

  std::vector<std::string> args{"-UserDataFolder=" + utf8OfPath(fs::absolute(profile7Dir(game.id)))};
  std::string exe = "7DaysToDie_EAC.exe";
  std::error_code ec;
  if (game.noEac || !fs::exists(*dir / exe, ec)) {
    exe = "7DaysToDie.exe";
    args.push_back("-noeac");
  }
  if (auto r = startSteamGame(*dir, exe, game.steam, args); !r) return tl::unexpected(r.error());
  return nlohmann::json{{"started", "profile"}};
}

}  // namespace twk
