/*
 * Checks the install record kept for each game and the folders that mods go into. Records are
 * saved and loaded back by Steam id, compared with their exact text on disk, then fed with refused
 * ids, broken files and the older shared mods.json. The later tests follow the search for a game's
 * folder from settings to Steam's manifests, and the step from a mod's target to a folder. Results
 * depend on process-wide state, namely the data root, the loaded settings, HOME and APPDATA, so a
 * test sets these before it calls the code.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/files.h"
#include "core/i18n.h"
#include "mods/installed.h"
#include "support/env.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

// A Steam root below a home folder, as Steam for Linux lays it out, with one
// installed game.
fs::path fakeSteamGame(const fs::path& home, const std::string& app, const std::string& folder) {
  // Builds the library folder and manifest that the Steam lookup reads below HOME. The unnamed
  // stream closes at the end of its statement, so the manifest is complete on return.
  fs::path apps = home / ".local/share/Steam/steamapps";
  fs::create_directories(apps / "common" / folder);
  std::ofstream(apps / ("appmanifest_" + app + ".acf"))
      << "\"AppState\"\n{\n\t\"appid\"\t\t\"" << app << "\"\n\t\"installdir\"\t\t\"" << folder << "\"\n}\n";
  // Resolves links in the temporary path, so the result can be compared with the folder gameDir
  // answers. canonical fails on a missing path, hence the folder is created first.
  return fs::canonical(apps / "common" / folder);
}

// json is pasted in unescaped and must be a complete JSON object. Writing the file is not enough:
// loadSettings has to run before gameDir can see the change.
void setGameDirs(const test::DataRoot& root, const std::string& json) {
  root.writeSettings(R"({"lang":"en","gameDirs":)" + json + "}");
  loadSettings();
}

std::string slurp(const fs::path& p) { return readFile(p).value_or("<missing>"); }

class Installed : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so records saved by one test are not there for
  // the next.
  test::DataRoot root_;
};

TEST_F(Installed, SavedInItsFileFormatAndLoadedBack) {
  instMod plain{"0123456789abcdef0123456789abcdef", "Plain Mod", {"/g/Mods/a.txt"}, {}};
  instMod over{"fedcba9876543210fedcba9876543210", "Over", {"/g/x.dll", "/g/y.dll"}, {"/g/x.dll"}};
  ASSERT_TRUE(saveInstalled("srv-1", "4000", {plain, over}));

  fs::path file = root_.data() / "mods-4000.json";
  // The whole text is compared: one space per level, keys in this order, no newline at the end.
  // "backup" is left out when its list is empty, as for "Plain Mod", and such a record must load
  // back with an empty list.
  EXPECT_EQ(slurp(file), R"({
 "server": "srv-1",
 "app": "4000",
 "mods": [
  {
   "key": "0123456789abcdef0123456789abcdef",
   "folder": "Plain Mod",
   "files": [
    "/g/Mods/a.txt"
   ]
  },
  {
   "key": "fedcba9876543210fedcba9876543210",
   "folder": "Over",
   "files": [
    "/g/x.dll",
    "/g/y.dll"
   ],
   "backup": [
    "/g/x.dll"
   ]
  }
 ]
})");
  EXPECT_TRUE(test::hasMode(file, fs::perms(0600)));

  installed back = loadInstalled("4000");
  EXPECT_EQ(back.server, "srv-1");
  EXPECT_EQ(back.app, "4000");
  ASSERT_EQ(back.mods.size(), 2u);
  EXPECT_EQ(back.mods[1].files, over.files);
  EXPECT_EQ(back.mods[1].backup, over.backup);
  EXPECT_TRUE(back.mods[0].backup.empty());

  // Games without a Steam id share the record "mods-.json".
  ASSERT_TRUE(saveInstalled("srv-2", "", {}));
  EXPECT_EQ(loadInstalled("").server, "srv-2");
  EXPECT_TRUE(fs::exists(root_.data() / "mods-.json"));
}

TEST_F(Installed, SteamIdRule) {
  // The empty id passes, and so do ten digits; an eleventh digit, a letter, a sign, a space or a
  // path separator is refused.
  for (const char* ok : {"", "7", "251570", "1234567890"}) EXPECT_TRUE(steamIdOK(ok)) << ok;
  for (const char* bad : {"12345678901", "12a", "../1", "1/2", " 1", "-1"}) {
    EXPECT_FALSE(steamIdOK(bad)) << bad;
    auto r = saveInstalled("srv", bad, {});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, "?");
  }
  // Nothing was written anywhere for the refused ids.
  for (const auto& e : fs::recursive_directory_iterator(root_.base())) {
    // Looks for "mods" anywhere in a name, so a leftover temporary file of a record would be
    // caught too.
    EXPECT_EQ(e.path().filename().string().find("mods"), std::string::npos) << e.path();
  }
}

TEST_F(Installed, BrokenOrForeignRecordsCountAsEmpty) {
  std::ofstream(root_.data() / "mods-1.json") << "{not json";
  std::ofstream(root_.data() / "mods-2.json") << R"({"server": 5, "mods": []})";
  // This record is well formed and its app matches its file name, so the id rule alone can make it
  // count as empty.
  std::ofstream(root_.data() / "mods-12a.json") << R"({"server": "s", "app": "12a", "mods": [{"key": "k"}]})";
  // "3" has no file at all, which must look the same to the caller as a broken one.
  for (const char* id : {"1", "2", "3", "12a"}) {
    installed r = loadInstalled(id);
    EXPECT_TRUE(r.server.empty() && r.mods.empty()) << id;
  }
}

TEST_F(Installed, OldRecordMovesOnceToItsGame) {
  struct Case {
    const char* name;
    const char* old;
    bool moves;
  };
  const Case cases[] = {
      {"with its app", R"({"server": "s", "app": "4000", "mods": [{"key": "k", "folder": "F", "files": []}]})", true},
      {"empty app", R"({"server": "s", "app": "", "mods": [{"key": "k", "folder": "F", "files": []}]})", false},
      {"app breaking the rule", R"({"server": "s", "app": "../x", "mods": []})", false},
      {"not json", "{", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A data root per case, so that a mods-4000.json made by the first case cannot satisfy a later
    // one.
    test::DataRoot root;
    fs::path old = root.data() / "mods.json";
    std::ofstream(old) << c.old;

    // Loading is what triggers the move, and the app inside the old file decides whether it
    // happens.
    installed r = loadInstalled("4000");
    EXPECT_EQ(fs::exists(old), !c.moves);
    EXPECT_EQ(fs::exists(root.data() / "mods-4000.json"), c.moves);
    if (c.moves) {
      EXPECT_EQ(r.server, "s");
      ASSERT_EQ(r.mods.size(), 1u);
      EXPECT_EQ(r.mods[0].folder, "F");
      // The old text was on one line. These 17 characters, with a line break and a one-space
      // indent, show that the record was written anew in the current format and not just renamed.
      EXPECT_EQ(slurp(root.data() / "mods-4000.json").substr(0, 17), "{\n \"server\": \"s\",");
    } else {
      EXPECT_TRUE(r.server.empty() && r.mods.empty());
      // Any other game's record is never fed from it either.
      EXPECT_TRUE(loadInstalled("").server.empty());
    }
  }
}

TEST_F(Installed, GameDirFromSettingThenSteamThenNone) {
  TWK_LINUX_ONLY("Steam found under the home folder (Windows reads the registry: tests/platform_windows/)");
  test::TempDir tmp;
  test::ScopedEnv home("HOME", tmp.path().string());
  fs::create_directories(tmp / "chosen");
  fs::path steamDir = fakeSteamGame(tmp.path(), "4000", "Some Game");

  setGameDirs(root_, R"({"4000": ")" + (tmp / "chosen").string() + R"("})");
  EXPECT_EQ(gameDir("4000").value_or("none"), tmp / "chosen");

  // The chosen folder went away: Steam's folder is used without a word.
  fs::remove(tmp / "chosen");
  // The settings still name the removed folder and are not loaded again, so gameDir has to check
  // the disk on each call.
  EXPECT_EQ(gameDir("4000").value_or("none"), steamDir);

  // 5000 has neither a setting nor a manifest; the folder found for 4000 must not be answered in
  // its place.
  auto none = gameDir("5000");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "game.not_found");
  EXPECT_EQ(none.error().kind, ErrorKind::noGameDir);
  EXPECT_EQ(errNoGD().kind, ErrorKind::noGameDir);
}

TEST_F(Installed, TargetFolders) {
  // Nothing creates this folder: targetDir has to work out the path from the names alone.
  const fs::path game = "/games/Some Game";
  struct Case {
    const char* steam;
    const char* target;
    std::optional<std::string> appData;
    std::string dir;  // "" for the AppData error
    bool flat;
  };
  const Case cases[] = {
      {"4000", "game", "/ad", "/games/Some Game", true},
      {"4000", "", "/ad", "/games/Some Game/Mods", false},
      {"4000", "Game", "/ad", "/games/Some Game/Mods", false},  // exact comparison
      {"4000", "plugins", "/ad", "/games/Some Game/Mods", false},
      {"251570", "appdata", "/ad", "/ad/7DaysToDie/Mods", false},
      {"892970", "appdata", "/ad", "/ad/Mods", false},  // known game without its own folder
      {"4000", "appdata", "/ad", "", false},            // unknown game
      {"251570", "appdata", std::nullopt, "", false},
      {"251570", "appdata", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.steam) + " " + c.target);
    // nullopt stands for APPDATA not being set, "" for set but empty; both must end in the same
    // error, or an empty value would give a path without its root.
    test::ScopedEnv appData("APPDATA", c.appData);
    auto t = targetDir(c.steam, c.target, game);
    if (c.dir.empty()) {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error().text, "Tidewick does not know the AppData folder of this game");
    } else {
      ASSERT_TRUE(t) << t.error().text;
      EXPECT_EQ(t->dir, fs::path(c.dir));
      EXPECT_EQ(t->flat, c.flat);
    }
  }
}

}  // namespace
}  // namespace twk
