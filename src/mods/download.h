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
#include "mods/game.h"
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
// up files that exist and are not owned by a kept mod.
Unpacked unpack(const std::filesystem::path& archive, const std::filesystem::path& target, bool flat,
                const installed& kept);

// data/modbackup/<first 24 hex of sha256(lower-case path)>-<base name>.
std::filesystem::path backupPath(const std::filesystem::path& path);

// Copies the bytes; creates or truncates dst (0666 before the umask).
Result<void> copyFile(const std::filesystem::path& src, const std::filesystem::path& dst);

// Deletes the paths and every folder that became empty; never a root.
void removeFiles(const std::vector<std::string>& paths);

// Removes a mod's own files and puts its backups back.
void removeMod(const instMod& mod);

}  // namespace twk
