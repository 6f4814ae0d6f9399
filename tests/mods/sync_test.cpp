/*
 * Runs real synchronisations in the world that ModWorld sets up, then compares the reported steps,
 * the files in the game folder and the record of installed mods. A run takes out mods that the new
 * list lacks, announces its plan, then loads and unpacks what is missing, one mod after another.
 * The record outlives a run, so later calls in a test build on what earlier ones left. Failed runs
 * are checked for what they leave behind, because the next run starts from exactly that.
 */
#include "kinds/sync.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "kinds/play.h"
#include "mods/installed.h"
#include "support/mod_world.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Steps = std::vector<std::string>;

class Sync : public testing::Test {
 protected:
  LGame game(const std::string& id, const std::vector<LMod>& mods) { return test::modGame(id, mods); }
  // Events are cleared first, so steps() and events() describe only the run just made. Tests that
  // call install() directly do not get this.
  Result<void> sync(const LGame& g) {
    w_.clearEvents();
    return syncMods(g, w_.recorder());
  }
  // Keeps the order of the record, which the tests compare too.
  std::vector<std::string> recordKeys() {
    std::vector<std::string> keys;
    for (const auto& m : loadInstalled("4000").mods) keys.push_back(m.key);
    return keys;
  }
  test::ModWorld w_;
  // Built from w_, so it must stay declared below it: members are initialised in declaration
  // order.
  fs::path game_ = w_.home() / "game";
};

TEST_F(Sync, ServerWithoutModsTakesOverAndRemovesTheOthers) {
  test::writeText(game_ / "Mods" / "A" / "a.txt", "the game's own");
  // An empty second argument unpacks under Mods with the levels kept. With "game" the first level
  // is dropped and the game folder is the target, so B/bin/b.dll becomes bin/b.dll.
  LMod a = w_.mod("A", "", {{"A/a.txt", "mod a"}});
  LMod b = w_.mod("B", "game", {{"B/bin/b.dll", "mod b"}});
  ASSERT_TRUE(sync(game("one", {a, b})));
  EXPECT_EQ(readFile(game_ / "Mods" / "A" / "a.txt").value_or(""), "mod a");
  EXPECT_EQ(readFile(game_ / "bin" / "b.dll").value_or(""), "mod b");

  auto answer = install(game("two", {}), w_.recorder());
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(*answer, (json{{"installed", 0}}));
  w_.clearEvents();
  ASSERT_TRUE(sync(game("two", {})));  // nothing left to do the second time
  EXPECT_EQ(w_.steps(), Steps{});

  // The removal put the game's own file back and left no mod file behind.
  EXPECT_EQ(readFile(game_ / "Mods" / "A" / "a.txt").value_or(""), "the game's own");
  // bin existed only for b.dll, so the removal has to take the emptied folder as well.
  EXPECT_FALSE(fs::exists(game_ / "bin"));
  installed rec = loadInstalled("4000");
  EXPECT_EQ(rec.server, "two");
  EXPECT_TRUE(rec.mods.empty());
}

TEST_F(Sync, OneChangedModIsTheOnlyOneLoaded) {
  LMod a = w_.mod("A", "", {{"A/a.txt", "a"}});
  LMod b = w_.mod("B", "", {{"B/b.txt", "b1"}});
  LMod c = w_.mod("C", "", {{"C/c.txt", "c"}});
  ASSERT_TRUE(sync(game("one", {a, b, c})));
  EXPECT_EQ(w_.steps(), (Steps{"plan", "load:A", "unpack:A", "done:A", "load:B", "unpack:B", "done:B", "load:C",
                               "unpack:C", "done:C"}));

  // Same name but other bytes, hence another key: the old B is removed and the new one loaded,
  // while A and C stay as they are.
  LMod b2 = w_.mod("B", "", {{"B/b.txt", "b2"}});
  ASSERT_TRUE(sync(game("one", {a, b2, c})));
  EXPECT_EQ(w_.steps(), (Steps{"remove:B", "plan", "load:B", "unpack:B", "done:B"}));
  auto ev = w_.events();
  // Event 0 is the removal of the old B, so the plan is event 1.
  json rows = ev[1]["mods"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (json{{"key", a.key}, {"name", "A"}, {"size", a.size}, {"have", true}}));
  EXPECT_EQ(rows[1]["have"], false);
  EXPECT_EQ(rows[2]["have"], true);
  EXPECT_EQ(ev[1]["total"], b2.size);
  // Leaves out removal and plan at the front, unpack and done at the end; the load events remain.
  // They count only the mods to load, so B is 1 of 1 in a list of three.
  for (size_t i = 2; i < ev.size() - 2; ++i) {
    EXPECT_EQ(ev[i]["n"], 1);
    EXPECT_EQ(ev[i]["of"], 1);
  }
  EXPECT_EQ(ev.back(), (json{{"step", "done"}, {"key", b2.key}, {"name", "B"}}));
  EXPECT_EQ(readFile(game_ / "Mods" / "B" / "b.txt").value_or(""), "b2");
  // Kept mods stay in front and the loaded one is appended, so the order differs from the server's
  // a, b2, c.
  EXPECT_EQ(recordKeys(), (std::vector<std::string>{a.key, c.key, b2.key}));
}

TEST_F(Sync, LoadEventsCountTheWholeRunAndEachMod) {
  LMod a = w_.mod("A", "", {{"A/a.txt", std::string(5000, 'a')}});
  LMod empty = w_.mod("Empty", "", {{"E/e.txt", "e"}});
  empty.size = 0;  // the server does not know its size
  ASSERT_TRUE(sync(game("one", {a, empty})));
  const int64_t total = a.size;  // the unknown size counts as nothing
  std::vector<json> loads;
  for (const auto& e : w_.events()) {
    if (e["step"] == "load") loads.push_back(e);
  }
  ASSERT_GE(loads.size(), 2u);
  // The last event of the first mod: all of it, and its share of the run.
  auto lastOfA = std::find_if(loads.rbegin(), loads.rend(), [](const json& e) { return e["n"] == 1; });
  ASSERT_NE(lastOfA, loads.rend());
  EXPECT_EQ((*lastOfA)["one"], 100);
  // Since A alone makes up the total, this is 100 before the second mod has loaded.
  EXPECT_EQ((*lastOfA)["pct"], a.size * 100 / total);
  for (const auto& e : loads) {
    if (e["n"] == 2) {
      EXPECT_EQ(e["one"], 100) << e;
      EXPECT_EQ(e["of"], 2);
      EXPECT_GE(e["pct"].get<int>(), 100) << e;  // its bytes come on top of a total that left them out
    }
  }
}

// The bad key has 32 characters but ends in a capital letter. The list is refused before the first
// removal, so the earlier run's server, record and files stay.
TEST_F(Sync, BadKeyChangesNothing) {
  LMod a = w_.mod("A", "", {{"A/a.txt", "a"}});
  ASSERT_TRUE(sync(game("one", {a})));
  LMod bad = a;
  bad.key = std::string(31, 'a') + "A";
  auto r = sync(game("two", {bad}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Unclear mod list from the server");
  EXPECT_EQ(w_.steps(), Steps{});
  EXPECT_EQ(loadInstalled("4000").server, "one");
  EXPECT_TRUE(fs::exists(game_ / "Mods" / "A" / "a.txt"));
}

// A finished mod enters the record without waiting for the rest of the run, so A survives the
// failure of B and is not loaded again.
TEST_F(Sync, InterruptedRunKeepsWhatIsWholeAndTheNextRunConverges) {
  LMod a = w_.mod("A", "", {{"A/a.txt", "a"}});
  LMod b = w_.mod("B", "", {{"B/b.txt", std::string(200000, 'b')}});
  w_.dropOnce(b.key);
  auto r = sync(game("one", {a, b}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download stopped – internet working?");
  EXPECT_EQ(recordKeys(), std::vector<std::string>{a.key});
  EXPECT_FALSE(fs::exists(game_ / "Mods" / "B"));

  ASSERT_TRUE(sync(game("one", {a, b})));
  EXPECT_EQ(w_.steps(), (Steps{"plan", "load:B", "unpack:B", "done:B"}));
  EXPECT_EQ(recordKeys(), (std::vector<std::string>{a.key, b.key}));
  EXPECT_FALSE(fs::exists(w_.data() / "dl" / (b.key + ".zip")));
}

TEST_F(Sync, FailedUnpackTakesThePartialModOut) {
  test::writeText(game_ / "Mods" / "keep.txt", "the game's own");
  LMod a = w_.mod("A", "", {{"A/a.txt", "a"}});
  // Entries unpack in archive order, so two files are written before the third name stops the run.
  // From game/Mods, two steps up lead to the home folder, which is why outside.txt is looked for
  // there.
  LMod evil = w_.mod("Evil", "", {{"keep.txt", "overwritten"}, {"E/e.txt", "e"}, {"../../outside.txt", "x"}});
  auto r = sync(game("one", {a, evil}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Unsafe path in a mod – stopped");
  EXPECT_EQ(w_.steps(), (Steps{"plan", "load:A", "unpack:A", "done:A", "load:Evil", "unpack:Evil"}));
  EXPECT_EQ(recordKeys(), std::vector<std::string>{a.key});
  EXPECT_EQ(readFile(game_ / "Mods" / "keep.txt").value_or(""), "the game's own");
  EXPECT_FALSE(fs::exists(game_ / "Mods" / "E"));
  EXPECT_FALSE(fs::exists(w_.home() / "outside.txt"));
  // The archive goes even though its unpack failed, so a later run cannot pick it up again.
  EXPECT_FALSE(fs::exists(w_.data() / "dl" / (evil.key + ".zip")));
}

// Removal and the new server's name are recorded before the missing game folder ends the run, so
// the record already says "two".
TEST_F(Sync, NoGameFolderAfterTheRemovals) {
  LMod a = w_.mod("A", "", {{"A/a.txt", "a"}});
  ASSERT_TRUE(sync(game("one", {a})));
  fs::remove_all(game_);
  LMod b = w_.mod("B", "", {{"B/b.txt", "b"}});
  auto r = sync(game("two", {b}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::noGameDir);
  EXPECT_EQ(w_.steps(), Steps{"remove:A"});
  EXPECT_EQ(loadInstalled("4000").server, "two");

  // install() turns this kind of error into an ordinary answer.
  auto answer = install(game("two", {b}), w_.recorder());
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (json{{"noGame", true}}));
}

TEST_F(Sync, ValheimGamesGoToTheirProfile) {
  // The record's own game folder is known, Valheim's is not: only the
  // profile's synchronisation asks for Valheim's and finds none.
  LGame g = game("vh", {});
  // With a package in ts, install() and play() go to the profile although the mod list is empty.
  g.ts.push_back(LPkg{"", "denikson", "BepInExPack_Valheim", "5.4.2202", "", 1, true, ""});
  auto r = install(g, w_.recorder());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (json{{"noGame", true}}));
  auto started = play(g, w_.recorder());
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, (json{{"noGame", true}}));
  EXPECT_EQ(w_.steps(), Steps{});
  EXPECT_FALSE(fs::exists(w_.data() / "profiles" / "vh"));
}

}  // namespace
}  // namespace twk
