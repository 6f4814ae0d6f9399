#pragma once
// The steps a plain synchronisation and a 7 Days to Die profile
// synchronisation share: checking the server's keys, the removal pass, the
// plan event and the loading of the missing mods.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "games/game.h"
#include "games/sync_shared.h"
#include "mods/installed.h"

namespace twk {

// Fails with errModList() unless every key is well formed.
Result<void> checkKeys(const std::vector<LMod>& mods);

// True when the mod is whole: every file it lists is on disk, and no
// removal of it was cut off (a removal that put the player's file back
// leaves the mod's paths on disk with the player's bytes).
bool modWhole(const instMod& mod);

// Removes every recorded mod that keep rejects or that is not whole
// ("remove" event first, then its files, backups put back or passed to a
// staying mod that writes the same path), latest first, saves the others in
// record order through save (which writes the record file) and returns
// them. Each removal is noted in the download folder (data/dl/<key>.remove,
// naming the record) before its first file goes, and the note goes once the
// record without the mod is saved.
Result<std::vector<instMod>> removePass(const std::vector<instMod>& mods,
                                        const std::function<bool(const instMod&)>& keep, const ModEvents& events,
                                        const std::filesystem::path& record,
                                        const std::function<Result<void>(const std::vector<instMod>&)>& save);

// The mods still to load (those whose key no kept mod has, in server order)
// and their bytes, announced with the "plan" event.
struct LoadList {
  std::vector<LMod> mods;
  int64_t total = 0;
};
LoadList announcePlan(const std::vector<LMod>& mods, const std::vector<instMod>& kept, const ModEvents& events);

// One loading run: where each mod goes and how the record is written.
struct ModLoad {
  installed kept;  // the server's record; its mods grow by every mod that lands
  std::function<Result<ModTarget>(const LMod&)> target;
  std::function<Result<void>(const std::vector<instMod>&)> save;
  std::filesystem::path record;  // the file save writes
};

// Downloads, unpacks and records each listed mod in turn with "load",
// "unpack" and "done" events. A failed unpack takes the partial mod out
// again; the first error ends the run, earlier mods stay recorded. Each
// unpack is noted in the download folder (data/dl/<key>.unpack.json: the
// record, the key and the paths it writes) before its first file lands, and
// the note goes once the record names the mod.
Result<void> loadMods(const LoadList& list, ModLoad& run, const ModEvents& events);

// Takes out what unpacks cut off by a killed process left behind: for each
// note in the download folder whose mod its record does not name, the files
// the unpack wrote go and the backups it made are put back. Call under
// modsMu before the records are read.
void rollBackUnpacks();

}  // namespace twk
