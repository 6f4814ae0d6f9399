// Unpacking mod archives into game folders with backups of what they
// overwrite, and taking them out again.
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>

#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/download.h"

namespace twk {

namespace {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr fs::perms gameDirMode = fs::perms(0755);

void putUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The lower-case letter for the capitals of the Latin, Greek and Cyrillic
// alphabets, which covers the folder names players and mods use.
char32_t lowerRune(char32_t c) {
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

// Paths compared without regard to case, as Windows file systems do. Bytes
// that are not valid UTF-8 stay as they are.
std::string lowerPath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      auto cont = static_cast<unsigned char>(s[i + k]);
      ok = (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!ok) {
      out += s[i++];
      continue;
    }
    putUtf8(out, lowerRune(c));
    i += len;
  }
  return out;
}

std::set<std::string> lowerSet(const std::vector<std::string>& paths) {
  std::set<std::string> out;
  for (const auto& p : paths) out.insert(lowerPath(p));
  return out;
}

std::string zipOpenError(const fs::path& archive, int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = archive.string() + ": " + zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

std::string unsafeText() { return L("Unsicherer Pfad in einer Mod – abgebrochen", "Unsafe path in a mod – stopped"); }

// Where an entry lands, or nothing for entries that are skipped. The name
// is joined as text, so a name that starts with "/" stays below the target
// instead of replacing it, and the join is then cleaned of "." and "..".
std::optional<fs::path> entryPath(std::string name, const fs::path& target, bool flat) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (flat) {
    auto slash = name.find('/');
    if (slash == std::string::npos) return std::nullopt;
    name.erase(0, slash + 1);
  }
  if (name.empty() || name.back() == '/') return std::nullopt;
  fs::path p = fs::path(target.string() + "/" + name).lexically_normal();
  if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
  return p;
}

// True when the cleaned path stays inside the target folder.
bool inside(const fs::path& p, const fs::path& target) {
  std::string rel = p.lexically_relative(target).string();
  return !rel.empty() && rel != ".." && rel.rfind("../", 0) != 0;
}

Result<void> copyEntry(zip_t* za, zip_uint64_t index, const fs::path& path, std::vector<std::string>& files) {
  ZipFile zf(zip_fopen_index(za, index, 0));
  if (!zf) return fail(path.string() + ": " + zip_strerror(za));
  File out(std::fopen(path.c_str(), "wb"));
  if (!out) return fail(path.string() + ": " + sysError(errno));
  // Listed before the content goes in, so that a half-written file is
  // still removed with the mod.
  files.push_back(path.string());
  char buf[64 * 1024];
  for (;;) {
    zip_int64_t n = zip_fread(zf.get(), buf, sizeof buf);
    if (n < 0) return fail(path.string() + ": " + zip_file_strerror(zf.get()));
    if (n == 0) break;
    if (std::fwrite(buf, 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) {
      return fail(path.string() + ": " + sysError(errno));
    }
  }
  if (std::fclose(out.release()) != 0) return fail(path.string() + ": " + sysError(errno));
  return {};
}

}  // namespace

Unpacked unpack(const fs::path& archive, const fs::path& target, bool flat, const installed& kept) {
  Unpacked out;
  int code = 0;
  Zip za(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (!za) {
    out.err = fail(zipOpenError(archive, code));
    return out;
  }

  std::error_code ec;
  fs::path base = fs::absolute(target, ec).lexically_normal();
  if (!base.has_filename() && base != base.root_path()) base = base.parent_path();
  std::set<std::string> owned;
  for (const auto& m : kept.mods) owned.merge(lowerSet(m.files));
  std::set<std::string> backedUp;
  // Paths this archive wrote already: a second entry for the same path must
  // not back up the mod's own first copy, or removing the mod would put that
  // copy back as if it were the game's.
  std::set<std::string> written;

  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_GUESS);
    if (!raw) {
      out.err = fail(archive.string() + ": " + zip_strerror(za.get()));
      return out;
    }
    auto path = entryPath(raw, base, flat);
    if (!path) continue;
    if (!inside(*path, base)) {
      out.err = fail(unsafeText());
      return out;
    }

    std::string lower = lowerPath(path->string());
    auto st = fs::symlink_status(*path, ec);
    if (fs::exists(st) && !fs::is_directory(st) && !owned.count(lower) && !backedUp.count(lower) &&
        !written.count(lower)) {
      if (auto made = makeDirs(dataDir() / "modbackup", dataDirMode); !made) {
        out.err = made;
        return out;
      }
      if (auto saved = copyFile(*path, backupPath(*path)); !saved) {
        out.err = saved;
        return out;
      }
      out.mod.backup.push_back(path->string());
      backedUp.insert(lower);
    }

    if (auto made = makeDirs(path->parent_path(), gameDirMode); !made) {
      out.err = made;
      return out;
    }
    written.insert(lower);
    if (auto copied = copyEntry(za.get(), index, *path, out.mod.files); !copied) {
      out.err = copied;
      return out;
    }
  }
  return out;
}

fs::path backupPath(const fs::path& path) {
  std::string name = sha256Hex(lowerPath(path.string())).substr(0, 24);
  return dataDir() / "modbackup" / (name + "-" + path.filename().string());
}

Result<void> copyFile(const fs::path& src, const fs::path& dst) {
  File in(std::fopen(src.c_str(), "rb"));
  if (!in) return fail(src.string() + ": " + sysError(errno));
  File out(std::fopen(dst.c_str(), "wb"));
  if (!out) return fail(dst.string() + ": " + sysError(errno));
  char buf[64 * 1024];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, in.get());
    if (n > 0 && std::fwrite(buf, 1, n, out.get()) != n) return fail(dst.string() + ": " + sysError(errno));
    if (n < sizeof buf) {
      if (std::ferror(in.get())) return fail(src.string() + ": " + sysError(errno));
      break;
    }
  }
  if (std::fclose(out.release()) != 0) return fail(dst.string() + ": " + sysError(errno));
  return {};
}

void removeFiles(const std::vector<std::string>& paths) {
  std::error_code ec;
  std::set<fs::path> folders;
  for (const auto& p : paths) {
    fs::remove(p, ec);
    // Short paths are roots ("/", and on Windows a drive such as C:\);
    // they are never touched, however empty they look.
    for (fs::path dir = fs::path(p).parent_path(); dir.string().size() > 3 && dir != dir.root_path();
         dir = dir.parent_path()) {
      folders.insert(dir);
    }
  }
  std::vector<fs::path> order(folders.begin(), folders.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const fs::path& a, const fs::path& b) { return a.string().size() > b.string().size(); });
  for (const auto& dir : order) {
    // Only a real folder goes, and only when empty: a link to a folder
    // (a Steam library moved to another disk) is never removed in its place.
    if (fs::is_directory(fs::symlink_status(dir, ec))) fs::remove(dir, ec);
  }
}

void removeMod(const instMod& mod) {
  std::set<std::string> saved = lowerSet(mod.backup);
  std::vector<std::string> own;
  for (const auto& f : mod.files) {
    if (!saved.count(lowerPath(f))) own.push_back(f);
  }
  removeFiles(own);
  for (const auto& b : mod.backup) {
    // A backup that cannot be put back stays in the store, so nothing of the
    // player's file is lost.
    fs::path store = backupPath(b);
    if (copyFile(store, b)) {
      std::error_code ec;
      fs::remove(store, ec);
    }
  }
}

}  // namespace twk
