#include "update/layout.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/version.h"
#include "platform/platform.h"
#include "update/version.h"

namespace twk {

namespace {

namespace fs = std::filesystem;

constexpr fs::perms versionDirMode = fs::perms(0755);

bool isAppFolder(const fs::path& dir) {
  std::string name = utf8OfPath(dir.filename());
  return name.size() == 3 && std::equal(name.begin(), name.end(), "app", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

bool endsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A version text names one folder under App: nothing that could reach
// beside it or above it (on Windows "C:x" names a drive and replaces the
// whole path it is joined to), and nothing the next start's clean-up would
// take for a folder still being written.
bool plainFolderName(const std::string& v) {
  return !v.empty() && v != "." && v != ".." &&
         v.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos && !endsWith(v, ".part");
}

}  // namespace

bool installedLayoutAt(const fs::path& exe) {
  std::error_code ec;
  fs::path real = fs::canonical(exe, ec);
  if (ec) real = exe;
  if (!isAppFolder(real.parent_path().parent_path())) return false;
  return fs::exists(baseDir() / platform::starterName, ec);
}

bool installedLayout() {
  fs::path exe = platform::exePath();
  return !exe.empty() && installedLayoutAt(exe);
}

Result<void> installVersion(const std::string& version, std::string_view bytes) {
  if (!plainFolderName(version)) {
    return fail(L("Ungültige Version vom Server: „", "Invalid version from the server: “") + version +
                L("“", "”"));
  }
  fs::path target = baseDir() / "App" / pathFromUtf8(version);
  fs::path part = withSuffix(target, ".part");
  std::error_code ec;
  fs::remove_all(part, ec);
  if (auto made = makeDirs(part, versionDirMode); !made) return made;
  if (auto written = writeFileMode(part / platform::appExeName, bytes, fs::perms(0755)); !written) {
    fs::remove_all(part, ec);
    return written;
  }
  fs::remove_all(target, ec);
  // A virus scanner looks at the new program as soon as it is written and
  // holds the folder meanwhile; the rename waits for it a moment.
  if (auto moved = renamePath(part, target); !moved) return tl::unexpected(named(utf8OfPath(target), moved.error()));
  return {};
}

Result<void> replaceStarter(std::string_view bytes) {
  fs::path starter = baseDir() / platform::starterName;
  fs::path fresh = withSuffix(starter, ".new");
  fs::path old = withSuffix(starter, ".old");
  if (auto written = writeFileMode(fresh, bytes, fs::perms(0755)); !written) return written;
  std::error_code ec;
  fs::remove(old, ec);
  // Both renames are written through before the next step, so that a power
  // loss leaves a starter under one of the two names.
  if (auto kept = renamePath(starter, old); !kept && kept.error().kind != ErrorKind::missing) {
    fs::remove(fresh, ec);
    return tl::unexpected(named(utf8OfPath(starter), kept.error()));
  }
  if (auto placed = renamePath(fresh, starter); !placed) {
    // Never leave the data root without a starter when it had one.
    (void)renamePath(old, starter);
    return tl::unexpected(named(utf8OfPath(starter), placed.error()));
  }
  return {};
}

void cleanOld() {
  // The path as the system reports it: the leftover of a lone-executable
  // update lies beside the file that was actually replaced.
  if (fs::path exe = platform::exePath(); !exe.empty()) {
    std::error_code ec;
    fs::remove(withSuffix(exe, ".old"), ec);
  }
  cleanVersions(appVersion());
}

void cleanVersions(const std::string& running) {
  if (installedLayout()) cleanVersionsIn(baseDir(), running);
}

void cleanVersionsIn(const fs::path& root, const std::string& running) {
  std::error_code ec;
  fs::remove(withSuffix(root / platform::starterName, ".old"), ec);

  fs::directory_iterator it(root / "App", ec);
  if (ec) return;
  std::vector<std::string> older;
  for (const auto& entry : it) {
    std::error_code typeEc;
    if (!entry.is_directory(typeEc)) continue;
    std::string name = utf8OfPath(entry.path().filename());
    if (name.size() >= 5 && endsWith(name, ".part")) {
      fs::remove_all(entry.path(), typeEc);
    } else if (name != running && verLess(name, running)) {
      older.push_back(std::move(name));
    }
  }
  // Names equal by value ("0.13" and "0.13.0") keep their name order, so
  // the same folder is kept at every start.
  std::sort(older.begin(), older.end());
  std::stable_sort(older.begin(), older.end(), [](const std::string& a, const std::string& b) { return verLess(b, a); });
  for (size_t i = 1; i < older.size(); ++i) fs::remove_all(root / "App" / pathFromUtf8(older[i]), ec);
}

std::string fileSum(const fs::path& path) {
  auto bytes = readFile(path);
  return bytes ? sha256Hex(*bytes) : "";
}

Result<void> restartSelf(const fs::path& exe) { return platform::startAfterPause(exe); }

}  // namespace twk
