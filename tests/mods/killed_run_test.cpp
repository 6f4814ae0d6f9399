// A synchronisation killed at any moment leaves a record the next run can
// trust: it converges to the server's state, and a removal that was cut off
// still brings the player's files back.
#include <gtest/gtest.h>

#include <fstream>

#include "base/files.h"
#include "kinds/plan.h"
#include "kinds/sync.h"
#include "mods/download.h"
#include "mods/installed.h"
#include "support/child.h"
#include "support/mod_world.h"


namespace twk {
namespace {

namespace fs = std::filesystem;

nlohmann::json gameJson(const LGame& g) {
  auto mods = nlohmann::json::array();
  for (const auto& m : g.mods) {
    mods.push_back({{"folder", m.folder}, {"target", m.target}, {"key", m.key}, {"sha256", m.sha256}, {"size", m.size}});
  }
  return {{"id", g.id}, {"steam", g.steam}, {"mods", mods}};
}

class KilledRun : public testing::Test {
 protected:
  void SetUp() override {
    test::writeText(x_, "the player's original");
    a_ = w_.mod("A", "game", {{"A/data/x.cfg", "bytes of A"}, {"A/a.txt", "a"}});
    b_ = w_.mod("B", "game", {{"B/data/x.cfg", "bytes of B"}, {"B/b.txt", std::string(300000, 'b')}});
  }
  LGame game(const std::string& id, const std::vector<LMod>& mods) { return test::modGame(id, mods); }

  // Runs the synchronisation in the runner until it stops itself at the
  // event, then kills it. False when it never got there.
  bool killAt(const LGame& g, const std::string& event) {
    fs::path file = w_.home() / "game-record.json";
    std::ofstream(file) << gameJson(g).dump();
    std::string base = utf8OfPath(w_.data().parent_path()), home = utf8OfPath(w_.home()), url = w_.server().url();
    test::Child runner({TWK_SYNC_RUNNER, base, home, url, utf8OfPath(file), event});
    bool stopped = runner.waitStopOrEnd(std::chrono::seconds(60)) == test::Child::State::stopped;
    runner.kill();
    return stopped;
  }

  // The record and the disk agree: every recorded mod is whole, or it is
  // counted as still to do.
  void expectConverged(const LGame& g, const std::string& x) {
    SCOPED_TRACE("next run");
    auto r = syncMods(g, w_.recorder());
    ASSERT_TRUE(r) << r.error().text;
    for (const auto& m : loadInstalled("4000").mods) EXPECT_TRUE(modOnDisk(m)) << m.folder;
    EXPECT_TRUE(plan(g).ready);
    EXPECT_EQ(test::contentOf(x_), x);
  }

  test::ModWorld w_;
  fs::path game_ = w_.home() / "game";
  fs::path x_ = game_ / "data" / "x.cfg";
  LMod a_, b_;
};

TEST_F(KilledRun, InstallAndRemovalConverge) {
  const char* orig = "the player's original";
  struct Case {
    const char* install;  // where the install is killed ("" for none)
    const char* removal;  // where the removal that follows is killed
  };
  const Case cases[] = {
      {"load:A", "remove:B"},     // during the first download; before the first removal
      {"unpack:A", "remove:A"},   // downloaded, nothing unpacked; one mod removed, record not saved
      {"done:A", "remove:B"},     // the first mod recorded
      {"load:B", "remove:A"},     // during the second download
      {"unpack:B", "remove:B"},   // before the second unpack
      {"done:B", "remove:A"},     // both unpacked and recorded, the run not finished
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.install) + " / " + c.removal);
    LGame one = game("one", {a_, b_});
    ASSERT_TRUE(killAt(one, c.install));
    expectConverged(one, "bytes of B");

    LGame two = game("two", {});
    ASSERT_TRUE(killAt(two, c.removal));
    // The player goes back to the first server: what the cut-off removal
    // took counts as missing and is loaded again.
    expectConverged(one, "bytes of B");

    ASSERT_TRUE(killAt(two, c.removal));
    // A removal killed half way is a removal that can run again.
    ASSERT_TRUE(killAt(two, c.removal));
    expectConverged(two, orig);
    EXPECT_FALSE(fs::exists(game_ / "a.txt"));
    EXPECT_FALSE(fs::exists(game_ / "b.txt"));
    fs::path store = w_.data() / "modbackup";
    EXPECT_TRUE(!fs::exists(store) || fs::is_empty(store));
    EXPECT_EQ(test::contentOf(game_ / "game.pak"), "game data");
  }
}

TEST_F(KilledRun, ModWithMissingFilesIsLoadedAgain) {
  LGame one = game("one", {a_, b_});
  ASSERT_TRUE(syncMods(one, w_.recorder()));
  // A removal of A was cut off after its own file went; the record still
  // lists A for the server that wants it.
  fs::remove(game_ / "a.txt");
  ModsPlan p = plan(one);
  EXPECT_FALSE(p.ready);
  EXPECT_EQ(p.load, 1);
  EXPECT_EQ(p.remove, 1);
  w_.clearEvents();
  ASSERT_TRUE(syncMods(one, w_.recorder()));
  EXPECT_EQ(test::contentOf(game_ / "a.txt"), "a");
  EXPECT_TRUE(plan(one).ready);
  EXPECT_EQ(test::contentOf(x_), "bytes of A");  // A, loaded again, wrote it last
  ASSERT_TRUE(syncMods(game("two", {}), w_.recorder()));
  EXPECT_EQ(test::contentOf(x_), "the player's original");
}

}  // namespace
}  // namespace twk
