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
#include "mods/download.h"
#include "mods/installed.h"
#include "mods/mod_pass.h"
#include "mods/play.h"
#include "mods/seven_days.h"
#include "profiles/package_install.h"
#include "profiles/profile_state.h"
#include "support/env.h"
#include "support/zip_fixture.h"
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

// Names that Windows reads otherwise than Linux does: as another file's name
// ("x.dll." is "x.dll"), as a stream of a file ("x.dll:s"), or as a device
// ("aux.cfg" is the serial port). An archive entry with such a name is
// refused wherever it is unpacked, so that a mod fails alike on every
// system instead of losing a player's file on Windows alone; a game id that
// Windows cannot have as a folder is refused; and paths that differ only in
// the case of letters beyond ASCII (fullwidth ones) count as one, as NTFS
// counts them.
TEST(OutsideNames, NamesWindowsReadsOtherwise) {
  test::DataRoot root;
  const std::string unsafe = "Unsafe path in a mod – stopped";
  struct Name {
    std::string name;
    bool refused;
  };
  const std::vector<Name> names{
      // Trailing dots and spaces, which Windows drops, in any segment.
      {"x.dll.", true},
      {"x.dll ", true},
      {"x.dll. . .", true},
      {"sub./x.dll", true},
      {"sub /x.dll", true},
      // Device names, alone, with an extension, in a folder, in any case.
      {"aux.cfg", true},
      {"com1.dll", true},
      {"plugins/aux.dll", true},
      {"plugins\\nul.dll", true},
      {"nul", true},
      {"con", true},
      {"prn", true},
      {"lpt1.log", true},
      {"CON", true},
      {"Aux.tar.gz", true},
      {"aux .cfg", true},
      {"com0", true},
      {"LPT9.x", true},
      {"com\u00b9.txt", true},
      {"lpt\u00b3", true},
      {"conin$", true},
      {"CONOUT$.log", true},
      {"aux/x.dll", true},
      // Colons: NTFS streams, and a drive after the first segment.
      {"x.dll:s", true},
      {"valheim.exe::$DATA", true},
      {"sub:x/a.dll", true},
      {"sub/C:x.dll", true},
      // Names that only look like those.
      {"con1.txt", false},
      {"com10.dll", false},
      {"com\u2074.txt", false},
      {"lpt.txt", false},
      {"auxiliary.cfg", false},
      {"console/x.dll", false},
      {"nul-2/x.dll", false},
      {"x.dll.bak", false},
      {".hidden", false},
      {"a b/x.dll", false},
      {"Sub.Folder/x.dll", false},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    test::TempDir t;

    // A plain mod beside a file of the player's, which the mod overwrites
    // first: refused, its removal puts the player's file back and leaves no
    // backup behind.
    const fs::path game = t / "game", player = game / "x.dll";
    test::writeText(player, "the player's");
    test::makeZip(t / "mod.zip", {{"x.dll", "the mod's"}, {n.name, "entry"}});
    Unpacked u = unpack(t / "mod.zip", game, false, {});
    if (n.refused) {
      EXPECT_EQ(u.err ? "unpacked" : u.err.error().text, unsafe);
      EXPECT_EQ(u.mod.files, std::vector<std::string>{utf8OfPath(player)});
    } else {
      EXPECT_TRUE(u.err) << u.err.error().text;
      EXPECT_EQ(test::contentOf(game / pathFromUtf8(n.name)), "entry");
    }
    EXPECT_TRUE(removeMod(u.mod));
    EXPECT_EQ(test::contentOf(player), "the player's");
    EXPECT_EQ(test::namesIn(root.data() / "modbackup"), std::set<std::string>{});

    // A package and the BepInEx pack: refused before the entry is written.
    const fs::path prof = t / "prof";
    test::makeZip(t / "pkg.zip", {{"plugins/first.dll", "1"}, {n.name, "entry"}});
    auto pkg = installPkg(t / "pkg.zip", prof, "o-p");
    test::makeZip(t / "pack.zip", {{"X/BepInEx/core/first.dll", "1"}, {"X/" + n.name, "entry"}});
    auto pack = installPack(t / "pack.zip", prof);
    if (n.refused) {
      EXPECT_EQ(pkg ? "installed" : pkg.error().text, unsafe);
      EXPECT_EQ(pack ? "installed" : pack.error().text, unsafe);
    } else {
      EXPECT_TRUE(pkg) << pkg.error().text;
      EXPECT_EQ(test::contentOf(prof / "BepInEx" / "plugins" / "o-p" / pathFromUtf8(n.name)), "entry");
      EXPECT_TRUE(pack) << pack.error().text;
      EXPECT_EQ(test::contentOf(prof / pathFromUtf8(n.name)), "entry");
    }
    EXPECT_EQ(test::contentOf(prof / "BepInEx" / "plugins" / "o-p" / "first.dll"), "1");
    EXPECT_EQ(test::contentOf(prof / "BepInEx" / "core" / "first.dll"), "1");
  }

  // Game ids that Windows keeps for devices name no profile folder.
  for (const std::string id : {"con", "nul", "aux", "prn", "com1", "lpt1", "com0", "lpt9"}) {
    EXPECT_FALSE(profileIdOK(id)) << id;
    auto saved = saveProf(id, {});
    EXPECT_EQ(saved ? "saved" : saved.error().text, "?") << id;
  }
  for (const std::string id : {"console", "com10", "aux-1", "lpt", "nul0", "prn-main"}) {
    EXPECT_TRUE(profileIdOK(id)) << id;
  }

  // The pack keeps the member's config files whatever the letter case of
  // the folders' names in the archive; on Windows the folder is the same.
  {
    test::TempDir t;
    const fs::path prof = t / "prof";
    test::writeText(prof / "BepInEx" / "Config" / "m.cfg", "mine");
    test::writeText(prof / "bepinex" / "CONFIG" / "n.cfg", "mine too");
    test::makeZip(t / "pack.zip", {{"X/BepInEx/core/c.dll", "core"},
                                   {"X/BepInEx/Config/m.cfg", "theirs"},
                                   {"X/bepinex/CONFIG/n.cfg", "theirs"},
                                   {"X/BepInEx/Config/new.cfg", "new"}});
    ASSERT_TRUE(installPack(t / "pack.zip", prof));
    EXPECT_EQ(test::contentOf(prof / "BepInEx" / "Config" / "m.cfg"), "mine");
    EXPECT_EQ(test::contentOf(prof / "bepinex" / "CONFIG" / "n.cfg"), "mine too");
    EXPECT_EQ(test::contentOf(prof / "BepInEx" / "Config" / "new.cfg"), "new");
  }

  // Case twins in fullwidth letters, which NTFS reads as one name.
  const std::string small = "\uFF58.dll", capital = "\uFF38.dll";  // "ｘ.dll", "Ｘ.dll"
  {
    // One archive writing both: its removal leaves neither behind (on
    // Windows the second would otherwise be backed up as the player's).
    test::TempDir t;
    const fs::path game = t / "game";
    test::makeZip(t / "mod.zip", {{small, "1"}, {capital, "2"}});
    Unpacked u = unpack(t / "mod.zip", game, false, {});
    ASSERT_TRUE(u.err) << u.err.error().text;
    EXPECT_TRUE(u.mod.backup.empty());
    ASSERT_TRUE(removeMod(u.mod));
    EXPECT_FALSE(fs::exists(game / pathFromUtf8(small)));
    EXPECT_FALSE(fs::exists(game / pathFromUtf8(capital)));
    EXPECT_EQ(test::namesIn(root.data() / "modbackup"), std::set<std::string>{});
  }
  {
    // A kept mod recorded the one spelling, and the file is there under the
    // other (on Windows the same file): a second mod writing it finds it
    // owned and makes no backup of the first mod's bytes.
    test::TempDir t;
    const fs::path game = t / "game";
    test::writeText(game / pathFromUtf8(capital), "bytes of A");
    installed kept{"one", "4000", {{std::string(32, 'a'), "A", {utf8OfPath(game / pathFromUtf8(small))}, {}}}};
    test::makeZip(t / "mod.zip", {{capital, "bytes of B"}});
    Unpacked u = unpack(t / "mod.zip", game, false, kept);
    ASSERT_TRUE(u.err) << u.err.error().text;
    EXPECT_TRUE(u.mod.backup.empty()) << testing::PrintToString(u.mod.backup);
    EXPECT_EQ(test::namesIn(root.data() / "modbackup"), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace twk
