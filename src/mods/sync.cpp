#include "mods/sync.h"

#include <set>

#include "base/files.h"
#include "core/paths.h"
#include "mods/installed.h"
#include "mods/mod_pass.h"
#include "net/resume.h"

namespace twk {

Result<void> syncPlain(const LGame& game, const ModEvents& events) {
  std::lock_guard lock(modsMu);
  // What a killed run staged and never renamed goes first: its notes, and
  // saves of this game's record.
  dropStagedNotes();
  dropLoneNotes(dataDir() / "dl");
  dropStaging(installedPath(game.steam));
  // Files of an unpack that a killed run cut off go before anything is
  // planned, whichever game they belong to.
  rollBackUnpacks();
  installed rec = loadInstalled(game.steam);
  if (auto r = checkKeys(game.mods); !r) return r;

  std::set<std::string> wanted;
  for (const auto& m : game.mods) wanted.insert(m.key);
  // Another server's mods go even when this one lists the same key: the
  // record says whose they are, and only this server's may stay.
  auto removed = removePass(
      rec.mods, [&](const instMod& m) { return wanted.count(m.key) && rec.server == game.id; }, events, installedPath(game.steam),
      [&](const std::vector<instMod>& mods) { return saveInstalled(game.id, game.steam, mods); });
  if (!removed) return tl::unexpected(removed.error());
  std::vector<instMod> kept = std::move(*removed);
  if (wanted.empty()) return {};

  auto dir = gameDir(game.steam);
  if (!dir) return tl::unexpected(dir.error());

  LoadList list = announcePlan(game.mods, kept, events);
  ModLoad run{{game.id, game.steam, std::move(kept)},
              [&](const LMod& m) { return targetDir(game.steam, m.target, *dir); },
              [&](const std::vector<instMod>& mods) { return saveInstalled(game.id, game.steam, mods); },
              installedPath(game.steam)};
  return loadMods(list, run, events);
}

}  // namespace twk
