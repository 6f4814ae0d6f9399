// Unpacking mod archives into game folders with backups of what they
// overwrite, and taking them out again.
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "base/c_handles.h"
#include "base/case_fold.h"
#include "base/checkpoint.h"
#include "base/files.h"
#include "base/folder_links.h"
#include "base/safe_join.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "base/zip_open.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/download.h"

namespace twk {

namespace {

constexpr fs::perms gameDirMode = fs::perms(0755);

std::set<std::string> lowerSet(const std::vector<std::string>& paths) {
  std::set<std::string> out;
  for (const auto& p : paths) out.insert(lowerPath(p));
  return out;
}

std::string unsafeText() { return L("Unsicherer Pfad in einer Mod – abgebrochen", "Unsafe path in a mod – stopped"); }

// A path that is not UTF-8 cannot go into the record (JSON) nor into a text
// for the page, so such a mod is refused before anything is written.
std::string notUtf8Text() {
  return L("Ein Pfad dieser Mod ist kein gültiges UTF-8 – abgebrochen", "A path of this mod is not valid UTF-8 – stopped");
}

// Where an entry lands: nothing for entries that are skipped, an error for
// names that would leave the target, that Windows reads as another file or
// a device, or that are not UTF-8. The name is joined segment by segment,
// so no part of it can replace the target folder.
Result<std::optional<fs::path>> entryPath(std::string name, const fs::path& target, bool flat) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (flat) {
    auto slash = name.find('/');
    if (slash == std::string::npos) return std::nullopt;
    name.erase(0, slash + 1);
  }
  if (name.empty() || name.back() == '/') return std::nullopt;
  // "x.dll." beside "x.dll" would back up the mod's own copy as the
  // player's, and "aux.cfg" would write to a port: such names are refused
  // on every system.
  if (!portableName(name)) return fail(unsafeText());
  auto p = safeJoin(target, name);
  if (!p) return fail(unsafeText());
  // Checked on the name itself: on Windows the path would hold U+FFFD in
  // place of the bad bytes.
  if (!validUtf8(name)) return fail(notUtf8Text());
  return p;
}

Result<void> copyEntry(zip_t* za, zip_uint64_t index, const fs::path& path, std::vector<std::string>& files) {
  ZipFile zf(zip_fopen_index(za, index, 0));
  if (!zf) return fail(utf8OfPath(path) + ": " + zip_strerror(za));
  File out = openFile(path, "wb");
  if (!out) return fail(utf8OfPath(path) + ": " + sysError(errno));
  // Listed before the content goes in, so that a half-written file is
  // still removed with the mod.
  files.push_back(utf8OfPath(path));
  char buf[64 * 1024];
  for (;;) {
    zip_int64_t n = zip_fread(zf.get(), buf, sizeof buf);
    if (n < 0) return fail(utf8OfPath(path) + ": " + zip_file_strerror(zf.get()));
    if (n == 0) break;
    if (std::fwrite(buf, 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) {
      return fail(utf8OfPath(path) + ": " + sysError(errno));
    }
  }
  // On disk before the record that names it is saved.
  if (auto r = closeSynced(std::move(out), path); !r) return r;
  checkpoint(Checkpoint::fileDone);
  return {};
}

// True when a regular file (not a link, not a folder) is at the path.
bool regularFile(const fs::path& p) {
  auto kind = pathKind(p);
  return kind && *kind == PathKind::file;
}

// The case rule by which versions before the fold of case_fold.h named a
// backup: only the capitals of the Latin, Greek and Cyrillic alphabets were
// lowered (and "İ" became "ı").
char32_t earlierLowerRune(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

fs::path storeFile(const std::string& key, const fs::path& path) {
  std::string name = sha256Hex(key).substr(0, 24);
  return dataDir() / "modbackup" / pathFromUtf8(name + "-" + utf8OfPath(path.filename()));
}

// The store file that holds the backup of path: the one backupPath names;
// failing that, one that an earlier version made under the name its case
// rule gave (the two differ only for paths with letters beyond that rule,
// such as fullwidth ones or "İ"), so that a backup made before an update
// is still put back; failing both, backupPath's.
fs::path storedBackup(const fs::path& path) {
  fs::path now = backupPath(path);
  if (regularFile(now)) return now;
  fs::path before = storeFile(mapRunes(utf8OfPath(path), earlierLowerRune), path);
  return regularFile(before) ? before : now;
}

// Puts a backup back over its path and then drops it from the store. A
// backup that is no longer in the store was put back by an earlier removal
// that was cut off; one that cannot be put back stays, so nothing of the
// player's file is lost.
Result<void> restore(const std::string& text) {
  const fs::path path = pathFromUtf8(text);
  fs::path store = storedBackup(path);
  if (!regularFile(store)) return {};
  // Its folder went when a later mod's copy of the file was removed.
  if (auto made = makeDirs(path.parent_path(), gameDirMode); !made) return made;
  if (auto copied = copyFile(store, path); !copied) return copied;
  (void)removeFile(store);
  syncDir(path.parent_path());
  syncDir(store.parent_path());
  checkpoint(Checkpoint::fileDone);
  return {};
}

}  // namespace

Unpacked unpack(const fs::path& archive, const fs::path& target, bool flat, const installed& kept) {
  Unpacked out;
  auto opened = openZip(archive);
  if (!opened) {
    out.err = tl::unexpected(opened.error());
    return out;
  }
  Zip za = std::move(*opened);

  std::error_code ec;
  fs::path base = fs::absolute(target, ec).lexically_normal();
  if (!base.has_filename() && base != base.root_path()) base = base.parent_path();
  if (!validUtf8(utf8OfPath(base))) {
    out.err = fail(notUtf8Text());
    return out;
  }
  std::set<std::string> owned;
  for (const auto& m : kept.mods) owned.merge(lowerSet(m.files));
  std::set<std::string> backedUp;
  // Paths this archive wrote already: a second entry for the same path must
  // not back up the mod's own first copy, or removing the mod would put that
  // copy back as if it were the game's.
  std::set<std::string> written;
  // The folders whose entries changed, flushed once at the end.
  std::set<fs::path> touched;
  auto flushFolders = [&] {
    for (const auto& dir : touched) syncDir(dir);
  };

  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_GUESS);
    if (!raw) {
      out.err = fail(utf8OfPath(archive) + ": " + zip_strerror(za.get()));
      break;
    }
    auto joined = entryPath(raw, base, flat);
    if (!joined) {
      out.err = tl::unexpected(joined.error());
      break;
    }
    if (!*joined) continue;
    const fs::path& path = **joined;
    const std::string text = utf8OfPath(path);
    std::string lower = lowerPath(text);
    // What is there decides the backup, so a file the system cannot
    // examine stops the unpack rather than being taken for missing.
    auto kind = pathKind(path);
    if (!kind) {
      out.err = tl::unexpected(kind.error());
      break;
    }
    if ((*kind == PathKind::file || *kind == PathKind::link) && !owned.count(lower) && !backedUp.count(lower) &&
        !written.count(lower)) {
      fs::path store = storedBackup(path);
      // A backup already in the store was made of this very path by a run
      // that was cut off before it recorded the mod; what is at the path now
      // may be that mod's copy, so the stored one (the player's) is kept.
      if (!regularFile(store)) {
        if (auto made = makeDirs(store.parent_path(), dataDirMode); !made) {
          out.err = made;
          break;
        }
        if (auto saved = copyFile(path, store); !saved) {
          out.err = saved;
          break;
        }
        touched.insert(store.parent_path());
      }
      out.mod.backup.push_back(text);
      backedUp.insert(lower);
    }

    if (auto made = makeDirs(path.parent_path(), gameDirMode); !made) {
      out.err = made;
      break;
    }
    // New folders are entries of their parents, up to the target.
    for (fs::path dir = path.parent_path(); dir.native().size() >= base.native().size() && dir != dir.root_path();
         dir = dir.parent_path()) {
      if (!touched.insert(dir).second) break;
    }
    touched.insert(base.parent_path());
    written.insert(lower);
    if (auto copied = copyEntry(za.get(), index, path, out.mod.files); !copied) {
      out.err = copied;
      break;
    }
  }
  flushFolders();
  return out;
}

UnpackPaths unpackPaths(const fs::path& archive, const fs::path& target, bool flat, const installed& kept) {
  UnpackPaths out;
  auto opened = openZip(archive);
  if (!opened) return out;
  Zip za = std::move(*opened);
  std::error_code ec;
  fs::path base = fs::absolute(target, ec).lexically_normal();
  if (!base.has_filename() && base != base.root_path()) base = base.parent_path();
  std::set<std::string> owned, seen;
  for (const auto& m : kept.mods) owned.merge(lowerSet(m.files));
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!raw) break;
    auto joined = entryPath(raw, base, flat);
    if (!joined) break;
    if (!*joined) continue;
    const fs::path& path = **joined;
    const std::string text = utf8OfPath(path);
    std::string lower = lowerPath(text);
    if (!seen.insert(lower).second) continue;
    // A path that cannot be examined counts as one with a file, which the
    // roll-back never deletes on its own.
    auto kind = pathKind(path);
    if (kind && (*kind == PathKind::none || *kind == PathKind::folder)) {
      out.fresh.push_back(text);
    } else if (owned.count(lower)) {
      out.owned.push_back(text);
    } else {
      out.backup.push_back(text);
    }
  }
  return out;
}

fs::path backupPath(const fs::path& path) { return storeFile(lowerPath(utf8OfPath(path)), path); }

Result<void> removeFiles(const std::vector<std::string>& paths) {
  Result<void> out;
  std::set<fs::path> folders;
  for (const auto& text : paths) {
    const fs::path p = pathFromUtf8(text);
    auto removed = removeFile(p);
    if (removed && *removed) {
      checkpoint(Checkpoint::fileDone);
    } else if (!removed && out) {
      out = tl::unexpected(removed.error());
    }
    // Short paths are roots ("/", and on Windows a drive such as C:\);
    // they are never touched, however empty they look.
    for (fs::path dir = p.parent_path(); dir.native().size() > 3 && dir != dir.root_path();
         dir = dir.parent_path()) {
      folders.insert(dir);
    }
  }
  std::vector<fs::path> order(folders.begin(), folders.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
  for (const auto& dir : order) {
    // Only a real folder goes, and only when empty: a link to a folder
    // (a Steam library moved to another disk, on Windows often a junction)
    // is never removed in its place.
    if (realFolder(dir)) (void)removeFile(dir);
  }
  return out;
}

Result<void> removeMod(const instMod& mod) {
  std::vector<instMod> alone{mod};
  return removeModAt(alone, 0, {false});
}

Result<void> removeModAt(std::vector<instMod>& mods, size_t at, const std::vector<bool>& stays) {
  const instMod& mod = mods[at];
  // Among the mods that stay: the later ones that write a path hold its
  // bytes now; the first one that writes it is the heir of its backup.
  std::set<std::string> laterOwn;
  std::map<std::string, size_t> heir;
  for (size_t i = 0; i < mods.size(); ++i) {
    if (i == at || !stays[i]) continue;
    for (const auto& f : mods[i].files) {
      std::string lower = lowerPath(f);
      heir.emplace(lower, i);
      if (i > at) laterOwn.insert(lower);
    }
  }

  std::set<std::string> saved = lowerSet(mod.backup);
  // The paths some recorded mod holds the player's original of, as listed.
  std::map<std::string, std::string> backedUp;
  for (const auto& m : mods) {
    for (const auto& b : m.backup) backedUp.emplace(lowerPath(b), b);
  }
  // A listed backup the store no longer holds: a removal cut off by a kill
  // has put the player's file back already, and the file at the path is the
  // player's again, not this mod's.
  auto restored = [&](const std::string& lower) {
    auto it = backedUp.find(lower);
    return it != backedUp.end() && !regularFile(storedBackup(pathFromUtf8(it->second)));
  };
  std::vector<std::string> own;
  for (const auto& f : mod.files) {
    std::string lower = lowerPath(f);
    // Left alone: a file a later mod wrote over, one whose backup is put
    // back below, and one already put back. A file only an earlier mod
    // shares still holds this mod's bytes and goes; that mod then counts as
    // not whole and is loaded again.
    if (laterOwn.count(lower) || (saved.count(lower) && !heir.count(lower)) || restored(lower)) continue;
    own.push_back(f);
  }
  Result<void> out = removeFiles(own);

  std::vector<std::string> passed;
  for (const auto& b : mod.backup) {
    if (auto it = heir.find(lowerPath(b)); it != heir.end()) {
      // The player's file stays in the store until no mod writes the path.
      passed.push_back(b);
      continue;
    }
    if (auto put = restore(b); !put && out) out = put;
  }
  for (const auto& b : passed) {
    auto& to = mods[heir.at(lowerPath(b))].backup;
    if (!lowerSet(to).count(lowerPath(b))) to.push_back(b);
  }
  return out;
}

bool modOnDisk(const instMod& mod) {
  for (const auto& f : mod.files) {
    // A file that cannot be examined is not taken for gone.
    auto kind = pathKind(pathFromUtf8(f));
    if (kind && *kind == PathKind::none) return false;
  }
  return true;
}

}  // namespace twk
