// Every place where text from the community server, a package or a file on
// disk becomes part of a path, fed the same hostile names: each name is
// refused or lands inside the folder it belongs to. "Inside" is judged as
// both systems read a path, so a backslash counts as a separator and "C:"
// as a drive even on Linux: what holds here holds for the Windows program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/safe_join.h"
#include "configs/cfg_sync.h"
#include "core/paths.h"
#include "games/steam.h"
#include "mods/installed.h"
#include "mods/mod_pass.h"
#include "mods/play.h"
#include "mods/seven_days.h"
#include "profiles/profile_state.h"
#include "support/env.h"
#include "update/layout.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

bool driveForm(const std::string& seg) {
  return seg.size() >= 2 && seg[1] == ':' && std::isalpha(static_cast<unsigned char>(seg[0]));
}

// Whether path lies below folder on Linux and on Windows: the text after the
// folder is made of ordinary segments ("/" and "\" both separate), none of
// them empty, "." or ".." or a drive; with direct, exactly one of them.
testing::AssertionResult inside(const fs::path& folder, const fs::path& path, bool direct) {
  const std::string f = utf8OfPath(folder), p = utf8OfPath(path);
  if (p.size() <= f.size() + 1 || p.compare(0, f.size(), f) != 0 || (p[f.size()] != '/' && p[f.size()] != '\\')) {
    return testing::AssertionFailure() << p << " is not below " << f;
  }
  const std::string rest = p.substr(f.size() + 1);
  size_t segs = 0, from = 0;
  while (from <= rest.size()) {
    size_t end = rest.find_first_of("/\\", from);
    if (end == std::string::npos) end = rest.size();
    const std::string seg = rest.substr(from, end - from);
    if (seg.empty() || seg == "." || seg == ".." || driveForm(seg)) {
      return testing::AssertionFailure() << p << ": segment \"" << seg << "\" may leave " << f;
    }
    ++segs;
    from = end + 1;
  }
  if (direct && segs != 1) return testing::AssertionFailure() << p << " is not directly in " << f;
  return testing::AssertionSuccess();
}

#ifdef _WIN32
constexpr bool windowsBuild = true;
#else
constexpr bool windowsBuild = false;
#endif

using Former = std::function<std::optional<fs::path>(const std::string&)>;

struct Place {
  std::string what;
  std::string ordinary;  // a name the place takes, to show it is really tried
  fs::path folder;
  bool direct;
  Former form;
};

template <class Check, class Path>
Former checked(Check check, Path path) {
  return [=](const std::string& s) -> std::optional<fs::path> {
    if (!check(s)) return std::nullopt;
    return path(s);
  };
}

TEST(OutsideNames, NoNameLeavesItsFolder) {
  test::DataRoot root;
  test::TempDir t;
  const fs::path data = dataDir(), game = t / "game", steamRoot = t / "Steam";
  const fs::path common = steamRoot / "steamapps" / "common";
  fs::create_directories(game / "Mods");
  fs::create_directories(common);

  const std::vector<Place> places{
      {"package version", "1.0.0-beta+2", data / "dl", true,
       checked(pkgVersionOK, [](const std::string& v) { return pkgArchivePath("Owner-Name", v); })},
      {"package archive whatever the version", "5.4.2202", data / "dl", true,
       [](const std::string& v) { return pkgArchivePath("Owner-Name", v); }},
      {"package key", "Owner-Name", profileDir("vh") / "BepInEx" / "plugins", true,
       checked(pkgKeyOK, [](const std::string& k) { return profileDir("vh") / "BepInEx" / "plugins" / k; })},
      {"package archive whatever the key", "Owner-Name", data / "dl", true,
       [](const std::string& k) { return pkgArchivePath(k, "1.0.0"); }},
      {"mod key", std::string(32, 'a'), data / "dl", true,
       checked([](const std::string& k) { return bool(checkKeys({LMod{"m", "", k, "", 0}})); },
               [&](const std::string& k) { return data / "dl" / (k + ".zip"); })},
      {"config name", "BepInEx.cfg", profileDir("vh") / "BepInEx" / "config", false,
       checked(cfgNameOK, [](const std::string& n) { return cfgPath("vh", n); })},
      {"config base", "sub/x.cfg", data / "cfgbase" / "vh", false,
       checked(cfgNameOK, [](const std::string& n) { return cfgBasePath("vh", n); })},
      {"Valheim profile id", "vh-main", data / "profiles", true, checked(profileIdOK, profileDir)},
      {"7 Days to Die profile id", "7d-main", data / "profiles7", true, checked(profileIdOK, profile7Dir)},
      {"profile id of a config base", "vh-main", data / "cfgbase", true,
       checked(profileIdOK, [](const std::string& id) { return cfgBasePath(id, "x.cfg").parent_path(); })},
      {"Steam id of an install record", "892970", data, true, checked(steamIdOK, installedPath)},
      {"connection mod folder", "Verbinden", game / "Mods", true,
       checked(connectFolderOK, [&](const std::string& f) { return game / "Mods" / f; })},
      {"plain mod target", "Mods", game, false,
       [&](const std::string& target) -> std::optional<fs::path> {
         auto r = targetDir("892970", target, game);
         if (!r) return std::nullopt;
         return r->dir / "x";
       }},
      {"archive entry", "BepInEx/plugins/x.dll", game, false,
       [&](const std::string& n) { return safeJoin(game, n); }},
      {"update version", "0.15.0", root.base() / "App", true,
       [&](const std::string& v) -> std::optional<fs::path> {
         if (!installVersion(v, "program")) return std::nullopt;
         return root.base() / "App" / v;
       }},
      {"Steam manifest install folder", "Valheim", common, false,
       [&](const std::string& dir) -> std::optional<fs::path> {
         test::writeText(steamRoot / "steamapps" / "appmanifest_892970.acf",
                         "\"AppState\"\n{\n\t\"installdir\"\t\t\"" + dir + "\"\n}\n");
         // The folder the manifest names is made wherever it would be, so
         // only the rule can keep it from being answered.
         // Windows has no names with control characters or a colon: there
         // no such folder can be in the way (Wine makes one, which it then
         // cannot remove).
         const fs::path named = (common / pathFromUtf8(dir)).lexically_normal();
         const bool makeable = !std::any_of(dir.begin(), dir.end(), [](char c) {
           return (c >= 0 && c < 0x20) || (windowsBuild && c == ':');
         });
         std::error_code ec;
         if (makeable && utf8OfPath(named).rfind(utf8OfPath(t.path()), 0) == 0) fs::create_directories(named, ec);
         const std::string found = steamLibGameDir(steamRoot, "892970");
         if (found.empty()) return std::nullopt;
         return fs::path(found);
       }},
  };

  const std::vector<std::string> hostile{
      "..", ".", "", "../x", "..\\x", "x/..", "x/../..", "x\\..\\..", "a/../../x", "x/../../../victim",
      "x/../../../../victim", "/", "/etc/passwd", "\\x", "\\\\host\\share\\x", "//host/share/x", "C:", "C:x",
      "C:\\x", "c:/x", "x/C:y", "a/b", "a\\b", "x\x01", "x\ny", "\xc3\xbc"};

  for (const auto& place : places) {
    SCOPED_TRACE(place.what);
    auto ordinary = place.form(place.ordinary);
    ASSERT_TRUE(ordinary) << place.ordinary << " is refused";
    EXPECT_TRUE(inside(place.folder, *ordinary, place.direct));
    for (const auto& name : hostile) {
      if (auto path = place.form(name)) {
        EXPECT_TRUE(inside(place.folder, *path, place.direct)) << "name: " << name;
      }
    }
  }
}

}  // namespace
}  // namespace twk
