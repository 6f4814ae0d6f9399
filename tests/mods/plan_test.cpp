/*
 * Compares the plan for a game with expected counts and flags. The plan is worked out from the
 * mods the server wants, the install record on disk and the game folder setting. Each test puts
 * its settings and records into a temporary data root, then calls plan and reads the result; no
 * mod is downloaded. Settings must be on disk and loadSettings called before plan, or the new
 * folder is not seen.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/i18n.h"
#include "kinds/plan.h"
#include "mods/installed.h"
#include "mods/seven_days.h"
#include "profiles/profile_state.h"
#include "support/env.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The keys differ in their first character, from which mod() makes the folder name: k1 gives "M1".
const std::string k1(32, '1'), k2(32, '2'), k3(32, '3');

// The sha256 is the same for every mod made here, so a plan that compared hashes instead of keys
// would find them all alike.
json mod(const std::string& key, int64_t size) {
  return {{"folder", "M" + key.substr(0, 1)}, {"key", key}, {"sha256", std::string(64, 'a')}, {"size", size}};
}

// The entries list no files, so the plan has none to miss on disk and a recorded key alone counts
// as installed.
json record(const std::string& server, const std::string& app, const std::vector<std::string>& keys) {
  // Starting from an explicit array writes an empty key list as [], where a default json value
  // would be written as null.
  json mods = json::array();
  for (const auto& k : keys) mods.push_back({{"key", k}, {"folder", "F"}, {"files", json::array()}});
  return {{"server", server}, {"app", app}, {"mods", mods}};
}

// Points HOME at a temporary folder, so a Steam installed on the developer's machine cannot change
// the outcome.
class Plan : public testing::Test {
 protected:
  void SetUp() override {
    // No Steam on this PC unless a test makes one.
    fs::create_directories(home_ / "game");
  }

  // The game folder setting for "4000": the folder, or one that is gone.
  void chooseFolder(bool exists) {
    // "deleted" is never created, so the setting then names a folder that does not exist.
    fs::path dir = exists ? home_ / "game" : home_ / "deleted";
    // The path is put into the JSON text unescaped, so it must hold no quote or backslash.
    root_.writeSettings(R"({"lang":"en","gameDirs":{"4000":")" + dir.string() + R"("}})");
    loadSettings();
  }

  // The file name is given apart from the record; a test has to match it to the record's app, as
  // in mods-<app>.json.
  void writeRecord(const std::string& file, const json& rec) {
    std::ofstream(root_.data() / file) << rec.dump();
  }

  test::DataRoot root_;
  test::TempDir home_;
  test::ScopedEnv homeEnv_{"HOME", home_.path().string()};
};

TEST_F(Plan, PlainGames) {
  TWK_LINUX_ONLY("Steam found under the home folder (Windows reads the registry: tests/platform_windows/)");
  const std::string gameDir = (home_ / "game").string();
  struct Case {
    const char* name;
    json game;
    std::optional<json> rec;  // written as mods-<app>.json
    bool folder;              // the setting points to an existing folder (else to a deleted one)
    json want;
  };
  // Gives the whole plan as JSON, so a field too many or too few fails as well as a wrong value.
  auto want = [](bool needed, bool ready, int load, int64_t bytes, int remove, std::string dir, bool noGame,
                 std::string other) {
    return json{{"needed", needed}, {"ready", ready},   {"load", load},     {"bytes", bytes},
                {"remove", remove}, {"gameDir", dir},   {"noGame", noGame}, {"other", other}};
  };
  // With the same server, k1 is kept, k2 is loaded (1 mod, 20 bytes) and k3 is removed. With
  // another server's record even the shared k1 counts on both sides: 2 to load, 30 bytes, 2 to
  // remove. When mods are needed but no folder is found, noGame is set and the counts stay 0.
  const Case cases[] = {
      {"nothing installed yet",
       {{"id", "me"}, {"steam", "4000"}, {"mods", {mod(k1, 10), mod(k2, 20)}}},
       std::nullopt, true, want(true, false, 2, 30, 0, gameDir, false, "")},
      {"another server's mods installed",
       {{"id", "me"}, {"steam", "4000"}, {"mods", {mod(k1, 10), mod(k2, 20)}}},
       record("them", "4000", {k1, k3}), true, want(true, false, 2, 30, 2, gameDir, false, "them")},
      {"same server, one mod changed",
       {{"id", "me"}, {"steam", "4000"}, {"mods", {mod(k1, 10), mod(k2, 20)}}},
       record("me", "4000", {k1, k3}), true, want(true, false, 1, 20, 1, gameDir, false, "")},
      {"same server, all there",
       {{"id", "me"}, {"steam", "4000"}, {"mods", {mod(k1, 10)}}},
       record("me", "4000", {k1}), true, want(true, true, 0, 0, 0, gameDir, false, "")},
      {"keys compared exactly",
       {{"id", "me"}, {"steam", "4000"}, {"mods", {mod("ab" + std::string(30, '0'), 5)}}},
       record("me", "4000", {"AB" + std::string(30, '0')}), true, want(true, false, 1, 5, 1, gameDir, false, "")},
      {"no mods, nothing installed",
       {{"id", "me"}, {"steam", "4000"}},
       std::nullopt, true, want(false, true, 0, 0, 0, gameDir, false, "")},
      {"no mods, another server's mods still there",
       {{"id", "me"}, {"steam", "4000"}},
       record("them", "4000", {k1}), true, want(false, false, 0, 0, 1, gameDir, false, "them")},
      {"another server's record without mods",
       {{"id", "me"}, {"steam", "4000"}, {"mods", {mod(k1, 10)}}},
       record("them", "4000", {}), true, want(true, false, 1, 10, 0, gameDir, false, "")},
      {"folder deleted and no Steam",
       {{"id", "me"}, {"steam", "4000"}, {"mods", {mod(k1, 10)}}},
       record("me", "4000", {k1}), false, want(true, false, 0, 0, 0, "", true, "")},
      {"folder deleted, no mods needed",
       {{"id", "me"}, {"steam", "4000"}},
       std::nullopt, false, want(false, true, 0, 0, 0, "", false, "")},
      {"7 Days to Die without mods is a plain game",
       {{"id", "me"}, {"steam", "251570"}},
       std::nullopt, true, want(false, true, 0, 0, 0, "", false, "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new data root for each row keeps an earlier row's record from being found by a row that
    // has none.
    test::DataRoot root;
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // loadSettings reads it.
    std::ofstream(root.data() / "settings.json")
        << R"({"lang":"en","gameDirs":{"4000":")" << (c.folder ? gameDir : (home_ / "gone").string()) << R"("}})";
    loadSettings();
    if (c.rec) std::ofstream(root.data() / ("mods-" + (*c.rec)["app"].get<std::string>() + ".json")) << c.rec->dump();
    EXPECT_EQ(json(plan(c.game.get<LGame>())), c.want);
  }
}

// An empty app gives the record name "mods-.json". k1 is recorded and k2 is not, hence 1 mod and 4
// bytes to load, and the missing folder is not reported as noGame.
TEST_F(Plan, WithoutSteamIdNoFolderIsLookedFor) {
  writeRecord("mods-.json", record("me", "", {k1}));
  LGame g = json{{"id", "me"}, {"mods", {mod(k1, 10), mod(k2, 4)}}}.get<LGame>();
  ModsPlan p = plan(g);
  EXPECT_TRUE(p.needed);
  EXPECT_FALSE(p.noGame);
  EXPECT_EQ(p.gameDir, "");
  EXPECT_EQ(p.load, 1);
  EXPECT_EQ(p.bytes, 4);
  EXPECT_FALSE(p.ready);

  g.mods.pop_back();
  EXPECT_TRUE(plan(g).ready);  // the counts alone decide
}

// The record matches the game in server, app and key, so reading it would give nothing to load.
// The expected 1 shows that an id with a letter in it keeps the record from being used.
TEST_F(Plan, SteamIdThatBreaksTheRulePlansAsNothingInstalled) {
  writeRecord("mods-12a.json", record("me", "12a", {k1}));
  LGame g = json{{"id", "me"}, {"steam", "12a"}, {"mods", {mod(k1, 10)}}}.get<LGame>();
  ModsPlan p = plan(g);
  EXPECT_EQ(p.load, 1);
  EXPECT_EQ(p.remove, 0);
  EXPECT_TRUE(p.noGame);
}

TEST_F(Plan, GameFolderFromSteamWhenTheSettingIsGone) {
  TWK_LINUX_ONLY("Steam found under the home folder (Windows reads the registry: tests/platform_windows/)");
  chooseFolder(false);
  fs::path apps = home_ / ".local/share/Steam/steamapps";
  fs::create_directories(apps / "common/Some Game");
  // The installdir value must equal the folder name made under common, as the game folder is found
  // through it.
  std::ofstream(apps / "appmanifest_4000.acf") << "\"AppState\"\n{\n\t\"installdir\"\t\t\"Some Game\"\n}\n";
  LGame g = json{{"id", "me"}, {"steam", "4000"}, {"mods", {mod(k1, 10)}}}.get<LGame>();
  ModsPlan p = plan(g);
  // The folder found through Steam comes back with symbolic links resolved, so the expected path
  // is made canonical too.
  EXPECT_EQ(p.gameDir, fs::canonical(apps / "common/Some Game").string());
  EXPECT_FALSE(p.noGame);

  // The Steam manifest is still there, so this shows that an existing folder in the setting wins
  // over it.
  chooseFolder(true);
  EXPECT_EQ(plan(g).gameDir, (home_ / "game").string());
}

TEST_F(Plan, ProfileGamesGoToTheirOwnPlans) {
  // Plain planning would count this mod as one to load; the profile plans
  // answer on their own.
  writeRecord("mods-251570.json", record("me", "251570", {k1}));
  LGame seven = json{{"id", "me"}, {"steam", "251570"}, {"mods", {mod(k2, 10)}}}.get<LGame>();
  EXPECT_EQ(json(plan(seven)), json(plan7(seven)));

  // The id is the plain 4000, so it is the "ts" list that sends this game to tsPlan.
  LGame valheim = json{{"id", "me"}, {"steam", "4000"}, {"ts", {{{"name", "BepInExPack"}}}}}.get<LGame>();
  EXPECT_EQ(json(plan(valheim)), json(tsPlan(valheim)));
  EXPECT_TRUE(plan(valheim).needed);
  EXPECT_FALSE(plan(valheim).ready);
}

}  // namespace
}  // namespace twk
