#pragma once
// Mod archives: download with progress and SHA-256 check, unpacking with
// path safety and backups, and removal that restores the backups.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "games/game.h"
#include "mods/installed.h"
#include "net/http_client.h"

namespace twk {

// Receives the number of bytes read so far.
using Progress = std::function<void(int64_t)>;

// GET /api/launcher/modfile?game=&key= into dest (256 KiB chunks, SHA-256
// while writing, progress at most every 150 ms and once at the end).
Result<void> download(const std::string& serverId, const std::filesystem::path& dest, const Progress& progress,
                      const LMod& mod, const HttpClient& client = dlCli());

// What unpack wrote; on an error it still lists everything written so far.
struct Unpacked {
  instMod mod;
  Result<void> err;
};

// Unpacks the archive into target (flat: first path level dropped), backing
// up files that exist and are not owned by a kept mod; a backup already in
// the store is kept, never overwritten. Paths are compared by lowerPath,
// as Windows compares them. Names that would leave the target, names that
// Windows reads as another file or a device (portableName) and paths that
// are not UTF-8 stop it. Every file written and every backup made is
// flushed to disk before it returns.
Unpacked unpack(const std::filesystem::path& archive, const std::filesystem::path& target, bool flat,
                const installed& kept);

// The paths an unpack of the archive would write, in archive order, each
// once, sorted by what is there now: nothing (fresh), a file a kept mod owns
// (owned), or any other file, which the unpack backs up (backup). The list
// ends before the first name that unpack refuses.
struct UnpackPaths {
  std::vector<std::string> fresh, owned, backup;
};
UnpackPaths unpackPaths(const std::filesystem::path& archive, const std::filesystem::path& target, bool flat,
                        const installed& kept);

// data/modbackup/<first 24 hex of sha256(the path through lowerPath)>-<base name>.
std::filesystem::path backupPath(const std::filesystem::path& path);

// Deletes the paths and every folder that became empty; never a root. A
// path that cannot be deleted (on Windows: a file another program holds
// open, such as the running game) is left and the rest still go; the error
// names the first such file.
Result<void> removeFiles(const std::vector<std::string>& paths);

// Removes a mod's own files and puts its backups back. What cannot be
// removed or put back is left as it is (a backup stays in the store) and
// the error names the first such file; running the removal again finishes
// it.
Result<void> removeMod(const instMod& mod);

// Removes mods[at] while the mods marked in stays remain installed (stays
// has one flag per mod). A path that a staying mod recorded later also
// writes keeps its bytes; a backup of a path that a staying mod writes is
// not put back but passes to the first such mod (added to its backup list),
// so the player's file comes back only when no mod writes the path any more.
// Files already gone and backups already put back are skipped: a removal
// that was cut off, or that failed on a file it could not remove or put
// back (the error names it), can simply run again.
Result<void> removeModAt(std::vector<instMod>& mods, size_t at, const std::vector<bool>& stays);

// True when every file the mod lists is on disk (one stat each); a mod that
// is not whole counts as not installed.
bool modOnDisk(const instMod& mod);

}  // namespace twk
