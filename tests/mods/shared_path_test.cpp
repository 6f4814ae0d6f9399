// Two mods of one server that write the same file of the game: whatever the
// order of updates and removals, the player's own file comes back once no
// mod writes it any more.
#include <gtest/gtest.h>

#include <map>

#include "base/files.h"
#include "kinds/plan.h"
#include "kinds/sync.h"
#include "mods/download.h"
#include "mods/installed.h"
#include "support/mod_world.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

class SharedPath : public testing::Test {
 protected:
  void SetUp() override {
    test::writeText(x_, "the player's original");
    // Flat game-folder mods; each writes data/x.cfg and a file of its own.
    mods_["A"] = w_.mod("A", "game", {{"A/data/x.cfg", "bytes of A"}, {"A/a.txt", "a"}});
    mods_["A2"] = w_.mod("A", "game", {{"A/data/x.cfg", "bytes of A2"}, {"A/a.txt", "a2"}});
    mods_["B"] = w_.mod("B", "game", {{"B/data/x.cfg", "bytes of B"}, {"B/b.txt", "b"}});
    mods_["B2"] = w_.mod("B", "game", {{"B/data/x.cfg", "bytes of B2"}, {"B/b.txt", "b2"}});
    mods_["C"] = w_.mod("C", "game", {{"C/c.txt", "c"}});
  }
  LGame game(const std::string& id, const std::vector<std::string>& names) {
    LGame g;
    g.id = id;
    g.steam = "4000";
    for (const auto& n : names) g.mods.push_back(mods_.at(n));
    return g;
  }
  bool storeEmpty() {
    fs::path store = w_.data() / "modbackup";
    return !fs::exists(store) || fs::is_empty(store);
  }

  test::ModWorld w_;
  fs::path game_ = w_.home() / "game";
  fs::path x_ = game_ / "data" / "x.cfg";
  std::map<std::string, LMod> mods_;
};

TEST_F(SharedPath, TheOriginalComesBackAfterEverySequence) {
  struct Step {
    const char* server;
    std::vector<std::string> mods;
    const char* x;  // the file's bytes after the run
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const char* orig = "the player's original";
  const Case cases[] = {
      {"remove both", {{"one", {"A", "B"}, "bytes of B"}, {"one", {}, orig}}},
      {"switch server", {{"one", {"A", "B"}, "bytes of B"}, {"two", {"C"}, orig}}},
      {"update A", {{"one", {"A", "B"}, "bytes of B"}, {"one", {"A2", "B"}, "bytes of A2"}, {"one", {}, orig}}},
      {"update B", {{"one", {"A", "B"}, "bytes of B"}, {"one", {"A", "B2"}, "bytes of B2"}, {"two", {}, orig}}},
      {"update A, then B, then switch",
       {{"one", {"A", "B"}, "bytes of B"},
        {"one", {"A2", "B"}, "bytes of A2"},
        {"one", {"A2", "B2"}, "bytes of B2"},
        {"two", {"C"}, orig}}},
      {"update B, then A, then remove both",
       {{"one", {"A", "B"}, "bytes of B"},
        {"one", {"A", "B2"}, "bytes of B2"},
        {"one", {"A2", "B2"}, "bytes of A2"},
        {"one", {}, orig}}},
      {"drop B, then A", {{"one", {"A", "B"}, "bytes of B"}, {"one", {"A"}, "bytes of A"}, {"one", {}, orig}}},
      {"drop A, then B", {{"one", {"A", "B"}, "bytes of B"}, {"one", {"B"}, "bytes of B"}, {"one", {}, orig}}},
      {"drop A, add it again, drop B",
       {{"one", {"A", "B"}, "bytes of B"},
        {"one", {"B"}, "bytes of B"},
        {"one", {"B", "A"}, "bytes of A"},
        {"one", {"A"}, "bytes of A"},
        {"two", {}, orig}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      LGame g = game(s.server, s.mods);
      auto r = syncMods(g, w_.recorder());
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(test::contentOf(x_), s.x);
      ModsPlan p = plan(g);
      EXPECT_TRUE(p.ready) << nlohmann::json(p);
      // Exactly one mod holds the player's file while any mod writes it.
      int holders = 0;
      for (const auto& m : loadInstalled("4000").mods) {
        for (const auto& b : m.backup) holders += b == x_.string();
      }
      EXPECT_EQ(holders, s.x == std::string(orig) ? 0 : 1);
    }
    EXPECT_TRUE(storeEmpty());
    EXPECT_EQ(test::contentOf(game_ / "game.pak"), "game data");
    EXPECT_FALSE(fs::exists(game_ / "a.txt"));
    EXPECT_FALSE(fs::exists(game_ / "b.txt"));
    // The next case starts from the game alone.
    ASSERT_TRUE(syncMods(game("none", {}), w_.recorder()));
    EXPECT_EQ(test::contentOf(x_), orig);
  }
}

TEST_F(SharedPath, BackupOfARunCutOffBeforeItsRecordIsKept) {
  // A run was killed while unpacking A, after its copy of x.cfg: the file
  // holds A's bytes, the player's file is in the store, the record knows
  // nothing of it.
  ASSERT_TRUE(saveInstalled("one", "4000", {}));
  fs::create_directories(w_.data() / "modbackup");
  ASSERT_TRUE(copyFile(x_, backupPath(x_)));
  test::writeText(x_, "bytes of A");

  ASSERT_TRUE(syncMods(game("one", {"A"}), w_.recorder()));
  EXPECT_EQ(test::contentOf(x_), "bytes of A");
  EXPECT_EQ(test::contentOf(backupPath(x_)), "the player's original");
  auto rec = loadInstalled("4000");
  ASSERT_EQ(rec.mods.size(), 1u);
  EXPECT_EQ(rec.mods[0].backup, std::vector<std::string>{x_.string()});

  ASSERT_TRUE(syncMods(game("one", {}), w_.recorder()));
  EXPECT_EQ(test::contentOf(x_), "the player's original");
  EXPECT_FALSE(fs::exists(game_ / "a.txt"));
  EXPECT_TRUE(storeEmpty());
}

}  // namespace
}  // namespace twk
