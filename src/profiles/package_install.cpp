// Archive walking and the install rules of profile packages.
#include "profiles/package_install.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/c_handles.h"
#include "base/checkpoint.h"
#include "base/files.h"
#include "base/folder_links.h"
#include "base/safe_join.h"
#include "base/zip_open.h"
#include "core/i18n.h"
#include "profiles/profile_state.h"

namespace twk {

namespace {

std::string unsafeText() { return L("Unsicherer Pfad in einer Mod – abgebrochen", "Unsafe path in a mod – stopped"); }

std::string lowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The archive name below dir; the walk has refused ".." and the names
// Windows reads as another file, a drive, a stream or a device, and the join
// refuses whatever else could leave dir ("./x.dll" and "a//x.dll" stay
// inside).
Result<fs::path> below(const fs::path& dir, std::string name) {
  // A prefix cut off "plugins//x.dll" leaves "/x.dll", which means x.dll.
  name.erase(0, name.find_first_not_of('/'));
  auto p = safeJoin(dir, name);
  if (!p) return fail(unsafeText());
  return *p;
}

// Writes the entry below dir.
Result<void> writeBelow(const ZipItem& entry, const fs::path& dir, const std::string& name, bool keep) {
  auto dst = below(dir, name);
  if (!dst) return tl::unexpected(dst.error());
  return writeZipFile(entry, *dst, keep);
}

// The archive's own files at its top, which are not part of what it installs.
bool packageMeta(const std::string& lower) {
  return lower == "manifest.json" || lower == "icon.png" || startsWith(lower, "readme") ||
         startsWith(lower, "changelog");
}

}  // namespace

Result<void> zipWalk(const fs::path& zipPath, const ZipVisit& visit) {
  auto opened = openZip(zipPath);
  if (!opened) return tl::unexpected(opened.error());
  Zip za = std::move(*opened);
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_GUESS);
    if (!raw) return fail(utf8OfPath(zipPath) + ": " + zip_strerror(za.get()));
    std::string name = raw;
    std::replace(name.begin(), name.end(), '\\', '/');
    name.erase(0, name.find_first_not_of('/'));
    if (name.empty() || name.back() == '/') continue;
    // Refused on every system, so that an archive installs alike wherever
    // it is unpacked: "x.dll." (Windows writes "x.dll"), "x.dll:s" (a
    // stream), "C:x" (a drive), "plugins/aux.dll" (a device).
    if (!portableName(name)) return fail(unsafeText());
    for (size_t start = 0; start <= name.size();) {
      size_t end = name.find('/', start);
      if (end == std::string::npos) end = name.size();
      if (name.compare(start, end - start, "..") == 0) return fail(unsafeText());
      start = end + 1;
    }
    if (auto r = visit(name, ZipItem{za.get(), index}); !r) return r;
  }
  return {};
}

Result<void> writeZipFile(const ZipItem& entry, const fs::path& dst, bool keep) {
  std::error_code ec;
  if (keep && fs::exists(fs::symlink_status(dst, ec))) return {};
  if (auto made = makeDirs(dst.parent_path(), profDirMode); !made) return made;
  ZipFile zf(zip_fopen_index(entry.archive, entry.index, 0));
  if (!zf) return fail(utf8OfPath(dst) + ": " + zip_strerror(entry.archive));
  File out = openFile(dst, "wb");
  if (!out) return fail(utf8OfPath(dst) + ": " + sysError(errno));
  char buf[64 * 1024];
  for (;;) {
    // The last read of an entry fails when its CRC-32 does not match.
    zip_int64_t n = zip_fread(zf.get(), buf, sizeof buf);
    if (n < 0) return fail(utf8OfPath(dst) + ": " + zip_file_strerror(zf.get()));
    if (n == 0) break;
    if (std::fwrite(buf, 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) {
      return fail(utf8OfPath(dst) + ": " + sysError(errno));
    }
  }
  if (std::fclose(out.release()) != 0) return fail(utf8OfPath(dst) + ": " + sysError(errno));
  checkpoint(Checkpoint::fileDone);
  return {};
}

Result<void> installPack(const fs::path& zipPath, const fs::path& prof) {
  std::string top;
  // A broken archive fails the first walk too; the second meets the same
  // error and reports it.
  (void)zipWalk(zipPath, [&](const std::string& name, const ZipItem&) -> Result<void> {
    if (auto at = name.find("BepInEx/"); top.empty() && at != std::string::npos) top = name.substr(0, at);
    return {};
  });
  return zipWalk(zipPath, [&](const std::string& name, const ZipItem& entry) -> Result<void> {
    if (!startsWith(name, top)) return {};
    std::string rest = name.substr(top.size());
    if (rest.empty() || packageMeta(lowerAscii(rest))) return {};
    // The member's own settings: config files the profile has stay as they
    // are whatever the pack brings. Windows finds them under any letter case
    // of the folders' names ("BepInEx/Config/"), so the rule holds for all.
    return writeBelow(entry, prof, rest, startsWith(lowerAscii(rest), "bepinex/config/"));
  });
}

Result<void> installPkg(const fs::path& zipPath, const fs::path& prof, const std::string& key) {
  const fs::path base = prof / "BepInEx";
  removeTree(base / "plugins" / key);
  removeTree(base / "patchers" / key);

  return zipWalk(zipPath, [&](const std::string& name, const ZipItem& entry) -> Result<void> {
    std::string rest = startsWith(name, "BepInEx/") ? name.substr(8) : name;
    std::string lower = lowerAscii(rest);
    if (startsWith(lower, "plugins/")) return writeBelow(entry, base / "plugins" / key, rest.substr(8), false);
    if (startsWith(lower, "patchers/")) return writeBelow(entry, base / "patchers" / key, rest.substr(9), false);
    if (startsWith(lower, "config/")) return writeBelow(entry, base / "config", rest.substr(7), true);
    if (lower.find('/') == std::string::npos && packageMeta(lower)) return {};
    return writeBelow(entry, base / "plugins" / key, rest, false);
  });
}

}  // namespace twk
