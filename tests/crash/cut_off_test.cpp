// Work that a killed synchronisation cut off half way, and the server
// changing its mind before the next run: nothing of the cut-off work may
// stay behind unnamed, and the player's files come back.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/sha256.h"
#include "configs/cfg_sync.h"
#include "crash/crash_world.h"
#include "kinds/plan.h"
#include "kinds/sync.h"
#include "mods/download.h"
#include "mods/installed.h"
#include "profiles/profile_state.h"
#include "profiles/profile_sync.h"
#include "support/mod_world.h"
#include "support/profile_world.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

// A mod killed after its files landed and before its record was saved; the
// next run is for a server without mods. The mod's files were named by no
// record, so they stayed for good, and the player's file it had replaced
// stayed in the backup store with nobody to put it back.
TEST(CutOff, UnpackOfAModTheServerDropsIsTakenOut) {
  test::ModWorld w;
  const fs::path game = w.home() / "game";
  test::writeText(game / "data" / "x.cfg", "the player's x");
  LMod m = w.mod("M", "game", {{"M/data/x.cfg", "M's x"}, {"M/new/new.txt", "new"}});

  // Files done: the backup of x.cfg, x.cfg, new.txt; then the record.
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), test::modGame("one", {m}), "files:3");
  ASSERT_TRUE(o.stopped);
  ASSERT_EQ(test::contentOf(game / "new" / "new.txt"), "new");
  ASSERT_TRUE(loadInstalled("4000").mods.empty());

  ASSERT_TRUE(syncMods(test::modGame("two", {}), w.recorder()));
  EXPECT_EQ(test::contentOf(game / "data" / "x.cfg"), "the player's x");
  EXPECT_FALSE(fs::exists(game / "new"));
  EXPECT_FALSE(fs::exists(backupPath(game / "data" / "x.cfg")));
  // Only the archive of the cut-off run is left in the download folder,
  // whose files are temporary; its note is gone.
  EXPECT_EQ(test::namesIn(w.data() / "dl"), (std::set<std::string>{m.key + ".zip"}));
  EXPECT_EQ(test::namesIn(game), (std::set<std::string>{"data", "game.pak"}));
}

// The same mod loaded again by the same server: its own half-written files
// are not taken for the player's and backed up, which would put them back
// as "originals" when the mod goes.
TEST(CutOff, UnpackLoadedAgainLeavesNothingWhenRemoved) {
  test::ModWorld w;
  const fs::path game = w.home() / "game";
  LMod m = w.mod("M", "game", {{"M/a.txt", "a"}, {"M/b.txt", "b"}});
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), test::modGame("one", {m}), "files:1");
  ASSERT_TRUE(o.stopped);
  ASSERT_TRUE(syncMods(test::modGame("one", {m}), w.recorder()));
  ASSERT_EQ(loadInstalled("4000").mods.size(), 1u);
  EXPECT_TRUE(loadInstalled("4000").mods[0].backup.empty());
  ASSERT_TRUE(syncMods(test::modGame("two", {}), w.recorder()));
  EXPECT_EQ(test::namesIn(game), (std::set<std::string>{"game.pak"}));
  EXPECT_FALSE(fs::exists(w.data() / "modbackup") && !fs::is_empty(w.data() / "modbackup"));
}

// A package killed half way through its install, and dropped by the server
// before the next run: its plug-in folder, named by no state, stayed and
// BepInEx loaded it with the game.
TEST(CutOff, PackageInstallTheServerDropsIsTakenOut) {
  test::ProfileWorld w;
  LGame g;
  g.id = "vh-main";
  LPkg pack = w.pack("1");
  LPkg a = w.pkg("o", "A", "1", {{"plugins/A.dll", "a"}, {"plugins/A2.dll", "a2"}});
  g.ts = {pack, a};
  // The pack writes five files (its config file among them); A's first file
  // is the sixth.
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), g, "files:6");
  ASSERT_TRUE(o.stopped);
  ASSERT_TRUE(fs::exists(w.prof(g.id) / "BepInEx/plugins/o-A/A.dll"));
  ASSERT_FALSE(loadProf(g.id).pkgs.count("o-A"));

  g.ts = {pack};
  ASSERT_TRUE(syncTS(g, w.recorder()));
  EXPECT_FALSE(fs::exists(w.prof(g.id) / "BepInEx/plugins/o-A"));
  EXPECT_TRUE(tsPlan(g).ready);
}

// A kill after a package's folders went and before the state without it
// was saved: the state still names it, but its removal note tells the next
// run that it is not whole, and the way back installs it anew.
TEST(CutOff, PackageRemovalCutBeforeTheStateIsSavedIsFinished) {
  test::ProfileWorld w;
  LGame g;
  g.id = "vh-main";
  LPkg pack = w.pack("1");
  LPkg a = w.pkg("o", "A", "1", {{"plugins/A.dll", "a"}});
  g.ts = {pack, a};
  ASSERT_TRUE(syncTS(g, w.recorder()));

  // Saves: A's removal note, then the state without A (killed staged).
  LGame without = g;
  without.ts = {pack};
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), without, "staged:2");
  ASSERT_TRUE(o.stopped);
  ASSERT_FALSE(fs::exists(w.prof(g.id) / "BepInEx/plugins/o-A"));
  ASSERT_TRUE(loadProf(g.id).pkgs.count("o-A"));
  EXPECT_FALSE(tsPlan(g).ready);

  ASSERT_TRUE(syncTS(g, w.recorder()));
  EXPECT_EQ(test::contentOf(w.prof(g.id) / "BepInEx/plugins/o-A/A.dll"), "a");
  EXPECT_TRUE(tsPlan(g).ready);
  EXPECT_TRUE(fs::is_empty(w.data() / "dl"));
}

// A free config whose new server version was written into the profile just
// before the kill, its base copy not yet: the next run found the file
// current and never renewed the base, so a later merge took the old
// server's values for the member's own.
TEST(CutOff, ConfigBaseFollowsAFileWrittenJustBeforeTheKill) {
  test::ProfileWorld w;
  LGame g;
  g.id = "vh-main";
  g.ts = {w.pack("1")};
  const std::string v1 = "[General]\nx = 1\n", v2 = "[General]\nx = 2\ny = 3\n";
  g.cfgs = {w.cfg("main.cfg", v1, true)};
  ASSERT_TRUE(syncTS(g, w.recorder()));
  ASSERT_EQ(test::contentOf(cfgBasePath(g.id, "main.cfg")), v1);

  g.cfgs = {w.cfg("main.cfg", v2, true)};
  // Saves: the state after the removals, the base waiting beside the old
  // one, the profile's copy, its base.
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), g, "saved:3");
  ASSERT_TRUE(o.stopped);
  ASSERT_EQ(test::contentOf(cfgPath(g.id, "main.cfg")), v2);
  ASSERT_EQ(test::contentOf(cfgBasePath(g.id, "main.cfg")), v1);

  ASSERT_TRUE(syncTS(g, w.recorder()));
  EXPECT_EQ(test::contentOf(cfgBasePath(g.id, "main.cfg")), v2);
  EXPECT_EQ(loadProf(g.id).cfgs.at("main.cfg"), sha256Hex(v2));
}


// A removal killed after it had put the player's file back but before the
// record was saved: the record still named the later mod that wrote the
// same path, and the next run deleted that path as the mod's own, with the
// player's file in it and its backup already gone.
TEST(CutOff, RemovalCutAfterRestoringKeepsTheOriginal) {
  test::ModWorld w;
  const fs::path x = w.home() / "game" / "data" / "x.cfg";
  test::writeText(x, "the player's x");
  LMod a = w.mod("A", "game", {{"A/data/x.cfg", "A's x"}});
  LMod b = w.mod("B", "game", {{"B/data/x.cfg", "B's x"}, {"B/b.txt", "b"}});
  ASSERT_TRUE(syncMods(test::modGame("one", {a, b}), w.recorder()));

  // Saves: a note before each of the two removals, then the record after
  // all removals.
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), test::modGame("two", {}), "staged:3");
  ASSERT_TRUE(o.stopped);
  ASSERT_EQ(test::contentOf(x), "the player's x");
  ASSERT_EQ(loadInstalled("4000").mods.size(), 2u);

  ASSERT_TRUE(syncMods(test::modGame("two", {}), w.recorder()));
  EXPECT_EQ(test::contentOf(x), "the player's x");
  EXPECT_TRUE(loadInstalled("4000").mods.empty());
}

// A removal killed right after it put the player's file back, and the
// player goes back to the server whose mod it was: every path the record
// lists was on disk, so the mod counted as whole and stayed, with the
// player's bytes where its file belongs.
TEST(CutOff, WayBackAfterARemovalThatPutTheOriginalBack) {
  test::ModWorld w;
  const fs::path x = w.home() / "game" / "data" / "x.cfg";
  test::writeText(x, "the player's x");
  LMod a = w.mod("A", "game", {{"A/data/x.cfg", "A's x"}});
  ASSERT_TRUE(syncMods(test::modGame("one", {a}), w.recorder()));

  // Files: the mod's x.cfg deleted, the player's put back.
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), test::modGame("two", {}), "files:2");
  ASSERT_TRUE(o.stopped);
  ASSERT_EQ(test::contentOf(x), "the player's x");
  ASSERT_EQ(loadInstalled("4000").mods.size(), 1u);
  EXPECT_FALSE(plan(test::modGame("one", {a})).ready);

  ASSERT_TRUE(syncMods(test::modGame("one", {a}), w.recorder()));
  EXPECT_EQ(test::contentOf(x), "A's x");
  EXPECT_TRUE(plan(test::modGame("one", {a})).ready);
  ASSERT_TRUE(syncMods(test::modGame("two", {}), w.recorder()));
  EXPECT_EQ(test::contentOf(x), "the player's x");
  EXPECT_TRUE(fs::is_empty(w.data() / "dl"));
}

// A kill between the unpack's note and its first file: the roll-back left
// alone the file of a kept mod that the unpack would have overwritten but
// never reached, so that mod is not loaded again and keeps its place.
TEST(CutOff, RollBackSparesAKeptModsFileItNeverReached) {
  test::ModWorld w;
  LMod a = w.mod("A", "game", {{"A/data/x.cfg", "A's x"}, {"A/a.txt", "a"}});
  LMod d = w.mod("D", "game", {{"D/data/x.cfg", "D's x"}});
  ASSERT_TRUE(syncMods(test::modGame("one", {a}), w.recorder()));

  // Saves: the record after the removals, then D's note.
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), test::modGame("one", {a, d}), "saved:2");
  ASSERT_TRUE(o.stopped);
  w.clearEvents();
  ASSERT_TRUE(syncMods(test::modGame("one", {a, d}), w.recorder()));
  EXPECT_EQ(w.steps(), (std::vector<std::string>{"plan", "load:D", "unpack:D", "done:D"}));
  auto mods = loadInstalled("4000").mods;
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].key, a.key);
  EXPECT_EQ(test::contentOf(w.home() / "game" / "data" / "x.cfg"), "D's x");
}

// The Doorstop library in the Valheim folder never stands there without
// its switched-off settings, whenever the run is killed: the settings are
// written first.
TEST(CutOff, DoorstopSettingsLandBeforeTheLibrary) {
  test::ProfileWorld w;
  LGame g;
  g.id = "vh-main";
  g.ts = {w.pack("1")};
  // The pack writes five files; the Valheim folder's two follow.
  auto o = test::runRunner(w.data().parent_path(), w.home(), w.server().url(), g, "files:6");
  ASSERT_TRUE(o.stopped);
  EXPECT_EQ(test::contentOf(w.valheim() / "doorstop_config.ini"), doorstopOff);
  EXPECT_FALSE(fs::exists(w.valheim() / "winhttp.dll"));
  EXPECT_FALSE(tsPlan(g).ready);
}

}  // namespace
}  // namespace twk
