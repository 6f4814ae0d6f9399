/*
 * Checks how mods for 7 Days to Die are divided between the game folder and a profile folder for
 * each server. Mods with the target "game" go into the game folder and its install record; the
 * others go into the server's profile, which has a record of its own. A plan adds up both parts, a
 * synchronisation does the game folder first and the profile second, and a start hands the profile
 * to the game as its user data folder. Mods the player put into the game's Mods folder hold up a
 * start until they may be moved aside.
 */
#include "kinds/plan.h"
#include "mods/seven_days.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "kinds/play.h"
#include "support/mod_world.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Steps = std::vector<std::string>;

// The folder name is taken from the first character, so bare() and inst() agree on it for the same
// key.
const std::string k1(32, '1'), k2(32, '2'), k3(32, '3'), k4(32, '4');

// profile_ is the profile of the server id "horde", so tests that look into it must use that id;
// both paths are built from w_, which has to be declared first.
class SevenDays : public testing::Test {
 protected:
  LGame game(const std::string& id, const std::vector<LMod>& mods) { return test::modGame(id, mods, "251570"); }
  // Has no sha256 and no archive behind it, so it serves for planning and cannot be downloaded.
  static LMod bare(const std::string& key, const std::string& target, int64_t size) {
    return LMod{"M" + key.substr(0, 1), target, key, "", size};
  }
  // Lists no files, so a plan counts it as installed although nothing is on disk.
  static instMod inst(const std::string& key) { return instMod{key, "M" + key.substr(0, 1), {}, {}}; }
  // Keeps the record's order, so comparing with a list checks the order as well as the content.
  std::vector<std::string> keys(const installed& rec) {
    std::vector<std::string> out;
    for (const auto& m : rec.mods) out.push_back(m.key);
    return out;
  }

  test::ModWorld w_{{{"251570", "7dtd"}}};
  fs::path gameDir_ = w_.home() / "7dtd";
  fs::path profile_ = w_.data() / "profiles7" / "horde";
};

TEST_F(SevenDays, Plans) {
  struct Case {
    const char* name;
    LGame game;
    std::vector<std::string> profile;  // keys in the profile record of "horde"
    std::string gameServer;            // owner of the game's install record
    std::vector<std::string> gameMods;
    bool folder;
    // needed, ready, load, bytes, remove, noGame
    std::tuple<bool, bool, int, int64_t, int, bool> want;
  };
  // In the first row k1 is already in the game folder, leaving k2 with 20 bytes. Of k2, k3 and k4
  // in the profile only k2 is wanted, so 2 are removed. A record owned by "other" counts for
  // nothing: k1 is loaded again (10 bytes) and both k1 and k3 are removed. For "Horde.1" both mods
  // are loaded, 20 + 5 = 25 bytes.
  const Case cases[] = {
      {"all game-folder mods: no profile part", game("horde", {bare(k1, "game", 10), bare(k2, "game", 20)}), {}, "horde",
       {k1}, true, {true, false, 1, 20, 0, false}},
      {"ready", game("horde", {bare(k1, "game", 10), bare(k2, "", 20)}), {k2}, "horde", {k1}, true,
       {true, true, 0, 0, 0, false}},
      {"leftovers in the profile are removed", game("horde", {bare(k2, "appdata", 20)}), {k2, k3, k4}, "", {}, true,
       {true, false, 0, 0, 2, false}},
      {"another server's game-folder mods", game("horde", {bare(k1, "game", 10)}), {}, "other", {k1, k3}, true,
       {true, false, 1, 10, 2, false}},
      {"an id that cannot name a profile plans it empty", game("Horde.1", {bare(k2, "", 20), bare(k3, "x", 5)}),
       {k2}, "", {}, true, {true, false, 2, 25, 0, false}},
      {"no game folder", game("horde", {bare(k2, "", 20)}), {k2}, "", {}, false, {true, false, 0, 0, 0, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the profile of the row before; the game's record needs no clearing, as it is written
    // again for every row, even when empty.
    fs::remove_all(w_.data() / "profiles7");
    std::vector<instMod> prof, gm;
    for (const auto& k : c.profile) prof.push_back(inst(k));
    for (const auto& k : c.gameMods) gm.push_back(inst(k));
    // Saved under "horde" for every row, so the row with the id "Horde.1" also shows that this
    // profile is not taken for its own.
    ASSERT_TRUE(save7("horde", "horde", "251570", prof));
    ASSERT_TRUE(saveInstalled(c.gameServer, "251570", gm));
    // The folder is renamed rather than deleted and put back right after planning, because the
    // rows that follow need it.
    if (!c.folder) fs::rename(gameDir_, w_.home() / "gone");
    ModsPlan p = plan(c.game);
    if (!c.folder) fs::rename(w_.home() / "gone", gameDir_);
    auto [needed, ready, load, bytes, remove, noGame] = c.want;
    EXPECT_EQ(p.needed, needed);
    EXPECT_EQ(p.ready, ready);
    EXPECT_EQ(p.load, load);
    EXPECT_EQ(p.bytes, bytes);
    EXPECT_EQ(p.remove, remove);
    EXPECT_EQ(p.noGame, noGame);
    EXPECT_EQ(p.gameDir, noGame ? "" : gameDir_.string());
    // The owner of the game-folder mods is not reported here, not even in the row where that is
    // "other".
    EXPECT_EQ(p.other, "");
  }
}

TEST_F(SevenDays, ProfileRecordNeedsAnIdThatCanNameAFolder) {
  // These ids are empty, hold a capital, a dot or a slash, begin with a dash, or are 42 characters
  // long. Saving fails and loading gives an empty record, so no path is built from them.
  for (const std::string& id : std::vector<std::string>{"", "Horde", "a.b", "../x", "a/b", "-x", std::string(42, 'a')}) {
    auto r = save7(id, id, "251570", {inst(k1)});
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().text, "?");
    EXPECT_TRUE(load7(id).mods.empty());
  }
  // 41 characters is the longest id that still works, one fewer than the last one refused above.
  ASSERT_TRUE(save7(std::string(41, 'a'), "s", "251570", {inst(k1)}));
  EXPECT_EQ(keys(load7(std::string(41, 'a'))), std::vector<std::string>{k1});
  EXPECT_TRUE(test::hasMode(w_.data() / "profiles7" / std::string(41, 'a'), fs::perms(0755)));
  // A record that cannot be parsed reads as empty instead of failing.
  test::writeText(profile_ / "twk-mods.json", "{not json");
  EXPECT_TRUE(load7("horde").mods.empty());
}

TEST_F(SevenDays, ForeignModsAndPuttingThemAside) {
  EXPECT_TRUE(foreign7(gameDir_).empty());  // no Mods folder at all
  // Names beginning with "TFP_" or "0_TFP_" in any letter case belong to the game. "0_tfp" and
  // "tfpx" lack the underscore after "tfp" and so count as foreign.
  for (const char* name : {"0_TFP_Harmony", "tfp_Extra", "TFP_x", "Zombies", "0_tfp", "A Mod", "tfpx"}) {
    fs::create_directories(gameDir_ / "Mods" / name);
  }
  test::writeText(gameDir_ / "Mods" / "readme.txt", "a file, not a mod");
  // The order matters in the comparison: digits come first, then capitals, then small letters, so
  // "tfpx" follows "Zombies".
  const std::vector<std::string> foreign{"0_tfp", "A Mod", "Zombies", "tfpx"};
  EXPECT_EQ(foreign7(gameDir_), foreign);
  EXPECT_TRUE(vanilla7("0_Tfp_x"));
  // The marker counts only at the start of a name, not in the middle.
  EXPECT_FALSE(vanilla7("x_tfp_"));

  const fs::path aside = gameDir_ / pathFromUtf8("Mods (von Tidewick weggeräumt)");
  // With "Zombies" and "Zombies (2)" already taken, the mod moved next has to become "Zombies (3)"
  // instead of being merged into or replacing an older one.
  fs::create_directories(aside / "Zombies");
  fs::create_directories(aside / "Zombies (2)");
  test::writeText(gameDir_ / "Mods" / "Zombies" / "z.xml", "z");
  ASSERT_TRUE(putAside7(gameDir_, foreign));
  EXPECT_TRUE(foreign7(gameDir_).empty());
  EXPECT_EQ(readFile(aside / "Zombies (3)" / "z.xml").value_or(""), "z");
  EXPECT_TRUE(fs::is_directory(aside / "A Mod"));
  EXPECT_TRUE(fs::is_directory(gameDir_ / "Mods" / "0_TFP_Harmony"));

  auto r = putAside7(gameDir_, {"A Mod"});  // already gone
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Could not put a mod in the game folder aside (is the game still running?): A Mod");
}

TEST_F(SevenDays, SyncSplitsGameFolderAndProfile) {
  // In the game folder the mod's own top folder is dropped, so Core/Data/core.xml lands in
  // Data/core.xml. In the profile it is kept, as in Mods/Horde/ModInfo.xml.
  LMod g = w_.mod("Core", "game", {{"Core/Data/core.xml", "core"}});
  LMod p1 = w_.mod("Horde", "", {{"Horde/ModInfo.xml", "horde"}});
  LMod p2 = w_.mod("Appdata", "appdata", {{"Appdata/ModInfo.xml", "appdata"}});
  // The game-folder mod stands second in the list but is installed first; the profile mods follow
  // in the order given. Each part reports a plan of its own.
  ASSERT_TRUE(sync7(game("horde", {p1, g, p2}), w_.recorder()));
  EXPECT_EQ(w_.steps(), (Steps{"plan", "load:Core", "unpack:Core", "done:Core", "plan", "load:Horde", "unpack:Horde",
                               "done:Horde", "load:Appdata", "unpack:Appdata", "done:Appdata"}));
  EXPECT_EQ(readFile(gameDir_ / "Data" / "core.xml").value_or(""), "core");
  EXPECT_EQ(readFile(profile_ / "Mods" / "Horde" / "ModInfo.xml").value_or(""), "horde");
  EXPECT_EQ(readFile(profile_ / "Mods" / "Appdata" / "ModInfo.xml").value_or(""), "appdata");
  EXPECT_EQ(keys(loadInstalled("251570")), std::vector<std::string>{g.key});
  installed prof = load7("horde");
  EXPECT_EQ(prof.server, "horde");
  EXPECT_EQ(prof.app, "251570");
  EXPECT_EQ(keys(prof), (std::vector<std::string>{p1.key, p2.key}));

  // Only profile mods now: the game folder is cleared without a plan of its
  // own, the profile keeps what it has.
  w_.clearEvents();
  ASSERT_TRUE(sync7(game("horde", {p1}), w_.recorder()));
  // Core leaves the game folder and Appdata the profile. Horde is already there, so it is neither
  // loaded nor unpacked again.
  EXPECT_EQ(w_.steps(), (Steps{"remove:Core", "remove:Appdata", "plan"}));
  EXPECT_FALSE(fs::exists(gameDir_ / "Data"));
  EXPECT_EQ(w_.events().back()["mods"], (json::array({{{"key", p1.key}, {"name", "Horde"}, {"size", p1.size}, {"have", true}}})));

  // Only game-folder mods, on a server with a profile of its own: an empty
  // profile plan and an empty Mods folder.
  w_.clearEvents();
  // Core was removed by the run before, so it is loaded once more for this server.
  auto other = sync7(game("other", {g}), w_.recorder());
  ASSERT_TRUE(other) << other.error().text;
  EXPECT_EQ(w_.steps(), (Steps{"plan", "load:Core", "unpack:Core", "done:Core", "plan"}));
  EXPECT_EQ(w_.events().back(), (json{{"step", "plan"}, {"mods", json::array()}, {"total", 0}}));
  EXPECT_TRUE(fs::is_directory(w_.data() / "profiles7" / "other" / "Mods"));
  EXPECT_TRUE(fs::is_empty(w_.data() / "profiles7" / "other" / "Mods"));

  // The capital letter makes the id unusable for a profile. The record still names "other", so the
  // refusal left the game folder's part untouched.
  auto bad = sync7(game("Other", {g}), w_.recorder());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "?");
  EXPECT_EQ(loadInstalled("251570").server, "other");
}

TEST_F(SevenDays, PlayStartsTheGameWithItsProfile) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  w_.installSteam();
  w_.standIn(gameDir_ / "7DaysToDie.exe");
  LMod conn = w_.mod("Verbinder", "", {{"Verbinder/ModInfo.xml", "c"}});
  // The game must get the profile as an absolute path, since it runs with the game folder as its
  // working directory.
  const std::string userData = "[-UserDataFolder=" + fs::absolute(profile_).string() + "]";
  const std::string tail = " app=251570 game=251570 cwd=" + gameDir_.string();
  struct Case {
    bool noEac, starter;
    std::string started;
  } cases[] = {
      {false, true, "7DaysToDie_EAC.exe " + userData + tail},
      {true, true, "7DaysToDie.exe " + userData + " [-noeac]" + tail},
      {false, false, "7DaysToDie.exe " + userData + " [-noeac]" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.started);
    fs::remove(w_.home() / "starts.log");
    // A starter left from an earlier row would be found again, and the last row depends on there
    // being none.
    fs::remove(gameDir_ / "7DaysToDie_EAC.exe");
    if (c.starter) w_.standIn(gameDir_ / "7DaysToDie_EAC.exe");
    LGame g = game("horde", {conn});
    g.noEac = c.noEac;
    g.clearMods = true;  // with nothing foreign, nothing is moved
    g.connect = true;
    g.connectFolder = "Verbinder";
    g.address = "203.0.113.7:26900";
    auto r = play7(g, w_.recorder(), SteamWait{0, {}, {}});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, (json{{"started", "profile"}}));
    EXPECT_EQ(w_.starts(2), (std::vector<std::string>{
                                c.started, "steam [-silent] app= game= cwd=" + (w_.home() / "bin").string()}));
    // The address goes into the copy of the mod in the profile, as that is where this mod is
    // installed.
    EXPECT_EQ(readFile(profile_ / "Mods" / "Verbinder" / "verbinden.txt").value_or(""), "203.0.113.7:26900");
    EXPECT_EQ(readFile(gameDir_ / "steam_appid.txt").value_or(""), "251570");
    EXPECT_FALSE(fs::exists(gameDir_ / pathFromUtf8("Mods (von Tidewick weggeräumt)")));
  }
}

TEST_F(SevenDays, ForeignModsBlockTheStartUntilThePlayerAgrees) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  w_.installSteam();
  w_.standIn(gameDir_ / "7DaysToDie.exe");
  // One folder counts as the game's own and one as foreign, so the test can tell that only the
  // second is reported and moved.
  fs::create_directories(gameDir_ / "Mods" / "0_TFP_Harmony");
  fs::create_directories(gameDir_ / "Mods" / "OldHorde");
  LMod p = w_.mod("Horde", "", {{"Horde/ModInfo.xml", "h"}});
  LGame g = game("horde", {p});
  g.noEac = true;

  // The kit has no callbacks, because a start with a profile neither opens a link nor copies an
  // address.
  auto answer = play(g, w_.recorder(), StartKit{nullptr, nullptr, SteamWait{0, {}, {}}});
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(*answer, (json{{"foreignMods", {"OldHorde"}}}));
  EXPECT_TRUE(fs::exists(profile_ / "Mods" / "Horde" / "ModInfo.xml"));  // synchronised all the same
  EXPECT_FALSE(fs::exists(w_.home() / "starts.log"));

  // Installing never looks at them.
  EXPECT_EQ(*install(g, w_.recorder()), (json{{"installed", 1}}));
  EXPECT_TRUE(fs::is_directory(gameDir_ / "Mods" / "OldHorde"));

  // This flag stands for the player's consent; with it the same call moves the foreign folder
  // aside and starts the game.
  g.clearMods = true;
  answer = play(g, w_.recorder(), StartKit{nullptr, nullptr, SteamWait{0, {}, {}}});
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(*answer, (json{{"started", "profile"}}));
  EXPECT_TRUE(fs::is_directory(gameDir_ / pathFromUtf8("Mods (von Tidewick weggeräumt)") / "OldHorde"));
  EXPECT_TRUE(fs::is_directory(gameDir_ / "Mods" / "0_TFP_Harmony"));
  // No log existed before this start, so the two lines are Steam's and the game's.
  EXPECT_EQ(w_.starts(2).size(), 2u);

  // Without the game folder the answer is noGame, although the profile is still complete.
  fs::remove_all(gameDir_);
  EXPECT_EQ(*play(g, w_.recorder(), StartKit{nullptr, nullptr, SteamWait{0, {}, {}}}), (json{{"noGame", true}}));
}

}  // namespace
}  // namespace twk
