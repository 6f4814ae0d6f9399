// The guards that keep a player's files safe when something on the disk
// goes wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "base/files.h"
#include "core/i18n.h"
#include "kinds/plan.h"
#include "kinds/play.h"
#include "kinds/sync.h"
#include "mods/download.h"
#include "mods/installed.h"
#include "support/folder_link.h"
#include "support/held_file.h"
#include "support/mod_world.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

class Guards : public testing::Test {
 protected:
  LGame game(const std::string& id, const std::vector<LMod>& mods) { return test::modGame(id, mods); }
  void settings(const nlohmann::json& s) {
    std::ofstream(w_.data() / "settings.json") << s.dump();
    loadSettings();
  }

  test::ModWorld w_{{{"892970", "valheim"}, {"4000", "game"}}};
  fs::path game_ = w_.home() / "game";
  test::TempDir tmp_;
};

TEST_F(Guards, FailedBackupStopsBeforeTheGameFileIsTouched) {
  test::writeText(game_ / "x.cfg", "original");
  // The store cannot be made: a file holds its name.
  test::writeText(w_.data() / "modbackup", "in the way");
  fs::path zip = tmp_ / "m.zip";
  test::makeZip(zip, {{"Pack/new.txt", "n"}, {"Pack/x.cfg", "modded"}, {"Pack/later.txt", "l"}});
  Unpacked u = unpack(zip, game_, true, {});
  ASSERT_FALSE(u.err);
  EXPECT_EQ(test::contentOf(game_ / "x.cfg"), "original");
  EXPECT_EQ(u.mod.files, std::vector<std::string>{(game_ / "new.txt").string()});
  EXPECT_TRUE(u.mod.backup.empty());
  EXPECT_FALSE(fs::exists(game_ / "later.txt"));
}

TEST_F(Guards, FailedRestoreKeepsTheBackup) {
  test::writeText(game_ / "x.cfg", "original");
  fs::path zip = tmp_ / "m.zip";
  test::makeZip(zip, {{"Pack/x.cfg", "modded"}});
  Unpacked u = unpack(zip, game_, true, {});
  ASSERT_TRUE(u.err) << u.err.error().text;
  // Something the launcher cannot write over now sits at the path.
  fs::remove(game_ / "x.cfg");
  fs::create_directories(game_ / "x.cfg" / "blocked");
  removeMod(u.mod);
  EXPECT_EQ(test::contentOf(backupPath(game_ / "x.cfg")), "original");

  // Once the path is free again, a second removal puts it back.
  fs::remove_all(game_ / "x.cfg");
  removeMod(u.mod);
  EXPECT_EQ(test::contentOf(game_ / "x.cfg"), "original");
  EXPECT_FALSE(fs::exists(backupPath(game_ / "x.cfg")));
}

// A removal that cannot finish (a file of the mod held open by the running
// game, or something else in the way) fails naming the file, keeps the
// record as it was and loses nothing; the next run, once the path is free,
// finishes it and the player's original is back.
TEST_F(Guards, RemovalThatCannotFinishFailsAndTheNextRunFinishesIt) {
  const fs::path x = game_ / "data" / "x.cfg";
  LMod a = w_.mod("A", "game", {{"A/data/x.cfg", "bytes of A"}, {"A/a.dll", "a"}});
  struct Case {
    const char* what;
    fs::path held;
  } cases[] = {
      {"the mod's own file", game_ / "a.dll"},
      {"the path its backup goes back to", x},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeText(x, "the player's original");
    ASSERT_TRUE(syncMods(game("one", {a}), w_.recorder()));
    ASSERT_EQ(test::contentOf(x), "bytes of A");
    {
      test::HeldFile held(c.held);
      ASSERT_TRUE(held.held());
      auto r = syncMods(game("two", {}), w_.recorder());
      ASSERT_FALSE(r) << "a removal that could not finish answered success";
      EXPECT_NE(r.error().text.find(utf8OfPath(c.held.filename())), std::string::npos) << r.error().text;
      EXPECT_EQ(loadInstalled("4000").mods.size(), 1u) << "the record still names the mod";
      const bool kept = readFile(x).value_or("") == "the player's original" ||
                        readFile(backupPath(x)).value_or("") == "the player's original";
      EXPECT_TRUE(kept) << "the player's original is neither back nor in the store";
    }
    ASSERT_TRUE(syncMods(game("two", {}), w_.recorder()));
    EXPECT_EQ(test::contentOf(x), "the player's original");
    EXPECT_FALSE(fs::exists(game_ / "a.dll"));
    EXPECT_TRUE(loadInstalled("4000").mods.empty());
    EXPECT_FALSE(fs::exists(backupPath(x)));
  }
}

// The empty-folder walk after a removal leaves a link to a folder where it
// is, and what it points to: on Windows removing a junction as if it were an
// empty folder deletes it whatever it points to (under Wine, the folder it
// points to), and the file helpers there do not see junctions.
TEST_F(Guards, LinkedFolderIsNeverRemoved) {
  struct Case {
    const char* what;
    fs::path link, target;  // the link, and the real folder it points to
    fs::path unpackTo;      // the mod's target folder, reached through the link
    fs::path madeByMod;     // a real folder the mod made behind the link; it goes
    fs::path others;        // a file of someone else's behind the link, or nothing
  };
  const Case cases[] = {
      {"a Steam library moved to another disk and linked back", tmp_ / "library", tmp_ / "disk" / "library",
       tmp_ / "library" / "Mods", tmp_ / "disk" / "library" / "Mods", {}},
      {"a mod folder that its developer linked in", game_ / "Mods" / "Dev", tmp_ / "work" / "dev",
       game_ / "Mods" / "Dev", {}, tmp_ / "work" / "dev" / "notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(c.target);
    fs::create_directories(c.link.parent_path());
    if (!c.others.empty()) test::writeText(c.others, "someone else's");
    test::FolderLink linked(c.target, c.link);
    if (!linked.made()) GTEST_SKIP() << linked.why();
    fs::path zip = tmp_ / "m.zip";
    test::makeZip(zip, {{"Pack/a.txt", "a"}});
    Unpacked u = unpack(zip, c.unpackTo, false, {});
    ASSERT_TRUE(u.err) << u.err.error().text;
    EXPECT_TRUE(removeMod(u.mod));
    EXPECT_TRUE(test::isFolderLink(c.link));
    EXPECT_TRUE(fs::is_directory(c.target));
    EXPECT_FALSE(fs::exists(c.target / "Pack"));
    if (!c.madeByMod.empty()) {
      EXPECT_FALSE(fs::exists(c.madeByMod));  // made by the mod, now empty
    }
    if (!c.others.empty()) {
      EXPECT_EQ(test::contentOf(c.others), "someone else's");
    }
  }
}

TEST_F(Guards, SaveFailureInTheMiddleLeavesTheRecordAndDiskAlike) {
  LMod a = w_.mod("A", "", {{"A/a.txt", "a"}});
  LMod b = w_.mod("B", "", {{"B/b.txt", "b"}});
  LMod c = w_.mod("C", "", {{"C/c.txt", "c"}});
  auto record = w_.data() / "mods-4000.json";
  const auto kept = withSuffix(record, ".kept");
  auto events = [&](const nlohmann::json& e) {
    // After A is recorded, the next save cannot be renamed into place: a
    // folder stands where the record was (the record itself is put aside,
    // to come back once the run has failed).
    if (e["step"] == "done" && e["name"] == "A") {
      fs::rename(record, kept);
      fs::create_directories(record / "x");
    }
  };
  auto r = syncMods(game("one", {a, b, c}), events);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("mods-4000.json"), std::string::npos) << r.error().text;
  fs::remove_all(record);
  fs::rename(kept, record);
  auto rec = loadInstalled("4000");
  ASSERT_EQ(rec.mods.size(), 1u);
  EXPECT_EQ(rec.mods[0].key, a.key);
  EXPECT_TRUE(fs::exists(game_ / "Mods" / "A" / "a.txt"));
  EXPECT_FALSE(fs::exists(game_ / "Mods" / "B"));  // unpacked, not recorded, taken out again
  EXPECT_FALSE(fs::exists(game_ / "Mods" / "C"));

  ASSERT_TRUE(syncMods(game("one", {a, b, c}), w_.recorder()));
  EXPECT_EQ(loadInstalled("4000").mods.size(), 3u);
  EXPECT_TRUE(plan(game("one", {a, b, c})).ready);
}

TEST_F(Guards, PathThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
  TWK_LINUX_ONLY("file names that are not UTF-8 (Windows names are UTF-16)");
  // The environment may name such a folder; the settings never do.
  fs::path appData = w_.home() / "AppData\xff";
  test::ScopedEnv env("APPDATA", appData.string());
  fs::create_directories(appData);
  fs::path dir = appData / "Mods";
  LMod a = w_.mod("A", "appdata", {{"A/a.txt", "a"}});
  LGame g = game("one", {a});
  g.steam = "892970";
  for (const char* lang : {"en", "de"}) {
    settings({{"lang", lang}, {"gameDirs", {{"892970", (w_.home() / "valheim").string()}}}});
    auto r = syncMods(g, w_.recorder());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, L("Ein Pfad dieser Mod ist kein gültiges UTF-8 – abgebrochen",
                                "A path of this mod is not valid UTF-8 – stopped"));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(loadInstalled("892970").mods.empty());
  }
  EXPECT_EQ(L("de", "en"), "de");

  // A record naming such a path is an error of the write, not a fault.
  installed rec{"one", "892970", {{a.key, "A", {(dir / "a.txt").string()}, {}}}};
  EXPECT_FALSE(writeInstalled(tmp_ / "rec.json", rec));
}

TEST_F(Guards, RelativeGameFolderStartsTheGame) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  fs::path valheim = w_.home() / "valheim";
  w_.standIn(valheim / "valheim.exe");
  w_.installSteam();
  settings({{"lang", "en"}, {"gameDirs", {{"892970", "valheim"}}}});
  fs::path before = fs::current_path();
  fs::current_path(w_.home());
  LGame g;
  g.id = "srv";
  g.steam = "892970";
  g.noEac = true;
  g.modded = true;
  auto r = play(g, w_.recorder(),
                StartKit{[](const std::string&) -> Result<void> { return {}; },
                         [](const std::string&) -> Result<void> { return {}; }, SteamWait{0, {}, {}}});
  std::string shown = plan(g).gameDir;
  fs::current_path(before);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, (nlohmann::json{{"started", "modded"}}));
  // Steam is started too unless one runs already; the game's line is the one
  // that matters.
  std::string line = "valheim.exe [-noeac] app=892970 game=892970 cwd=" + valheim.string();
  auto starts = w_.starts(2);
  EXPECT_NE(std::find(starts.begin(), starts.end(), line), starts.end()) << testing::PrintToString(starts);
  EXPECT_EQ(shown, valheim.string());
}

}  // namespace
}  // namespace twk
