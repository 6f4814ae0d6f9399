#pragma once
// Putting a downloaded package into a profile: a safe walk over the
// archive's entries and the two install rules, one for the BepInEx pack and
// one for every other package.
#include <zip.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/result.h"

namespace twk {

// One file entry of an open archive, valid during its visit.
struct ZipItem {
  zip_t* archive = nullptr;
  zip_uint64_t index = 0;
};

// Receives an entry's normalised name ("\" turned into "/", leading "/"
// removed) and the entry.
using ZipVisit = std::function<Result<void>(const std::string&, const ZipItem&)>;

// Visits every file entry in archive order; folder entries are skipped. A
// name with a ".." segment, or one that Windows reads as another file, a
// drive, a stream or a device (portableName), is refused with "Unsafe path
// in a mod – stopped" before it is visited. The first error ends the walk.
Result<void> zipWalk(const std::filesystem::path& zipPath, const ZipVisit& visit);

// Writes the entry's content to dst (its folders made 0755, the file 0666
// before the umask); libzip tests the entry's CRC-32 while it is read. With
// keep, an existing dst is left alone.
Result<void> writeZipFile(const ZipItem& entry, const std::filesystem::path& dst, bool keep);

// The BepInEx pack: the content of its top folder (the part in front of the
// first "BepInEx/") becomes the top of the profile; the archive's own
// manifest, icon and read-me files are skipped, and config files the profile
// has already are kept (BepInEx/config/ in any letter case). Nothing is
// deleted beforehand.
Result<void> installPack(const std::filesystem::path& zipPath, const std::filesystem::path& prof);

// Any other package: its old plug-in and patcher folders are deleted, then
// plugins/ and patchers/ entries go below BepInEx/plugins/<key> and
// BepInEx/patchers/<key>, config/ entries into the shared BepInEx/config
// (existing files kept) and everything else below BepInEx/plugins/<key>.
Result<void> installPkg(const std::filesystem::path& zipPath, const std::filesystem::path& prof, const std::string& key);

}  // namespace twk
