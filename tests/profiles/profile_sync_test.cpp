/*
 * Runs syncTS on a small world of prepared packages and compares three results: the steps it
 * reports, the files it leaves in the profile and the Valheim folder, and the record in
 * tidewick.json. Many tests run it several times on the same world, so a later run starts from the
 * record and files of the earlier one, and clearEvents() separates the reports. The last two tests
 * call putDoorstop and fileSize directly, in a bare temp folder.
 */
#include <gtest/gtest.h>

#include "base/files.h"
#include "core/paths.h"
#include "profiles/profile_state.h"
#include "profiles/profile_sync.h"
#include "support/env.h"
#include "support/profile_world.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Steps = std::vector<std::string>;

// Compared byte for byte, including the different spacing around the two equals signs, so a change
// to the written text has to be made here as well. Both sections say off because Doorstop releases
// differ in which one they read.
const std::string offIni =
    "# written by Tidewick: off here – Tidewick switches BepInEx on when it starts Valheim with a profile\n"
    "[General]\nenabled = false\n\n[UnityDoorstop]\nenabled=false\n";

// GoogleTest builds a new fixture for each TEST_F, so no test sees the profile or the events of
// another.
class SyncTS : public testing::Test {
 protected:
  // The id is fixed, so two lists in one test mean the same profile, and the second is an update
  // of the first. The order of ts is kept as given, which lets a test list the pack last.
  LGame game(std::vector<LPkg> ts) {
    LGame g;
    g.id = "vh-main";
    g.steam = "892970";
    g.ts = std::move(ts);
    return g;
  }
  // The file's content carries the version, so reading A.dll ("A 1.0.0" or "A 1.0.1") shows which
  // version is really installed, not only which one was recorded.
  LPkg plug(const std::string& name, const std::string& version = "1.0.0") {
    return w_.pkg("o", name, version, {{"plugins/" + name + ".dll", name + " " + version}});
  }
  // A missing record reads as JSON null, so a comparison fails normally instead of the parser
  // throwing on empty text.
  json state() { return json::parse(readFile(w_.prof("vh-main") / "tidewick.json").value_or("null")); }
  Result<void> run(const LGame& g) { return syncTS(g, w_.recorder()); }

  test::ProfileWorld w_;
};

TEST_F(SyncTS, FreshProfileThenNothingToDo) {
  LPkg a = plug("A"), b = plug("B"), pack = w_.pack("5.4.2202");
  LGame g = game({a, b, pack});
  ASSERT_TRUE(run(g));

  // The pack is listed last and still installed first.
  EXPECT_EQ(w_.steps(), (Steps{"plan", "load:denikson-BepInExPack_Valheim", "unpack:denikson-BepInExPack_Valheim",
                               "done:denikson-BepInExPack_Valheim", "load:o-A", "unpack:o-A", "done:o-A", "load:o-B",
                               "unpack:o-B", "done:o-B"}));
  // The plan keeps the order of the list (A, B, pack) although the pack is installed first. Its
  // rows name the version too, "A 1.0.0", while the later steps say only "B".
  auto events = w_.events();
  json plan = events[0];
  EXPECT_EQ(plan["total"], a.size + b.size + pack.size);
  ASSERT_EQ(plan["mods"].size(), 3u);
  EXPECT_EQ(plan["mods"][0], (json{{"key", "o-A"}, {"name", "A 1.0.0"}, {"size", a.size}, {"have", false}}));
  EXPECT_EQ(plan["mods"][2]["key"], "denikson-BepInExPack_Valheim");
  for (const auto& e : events) {
    if (e["step"] == "unpack" && e["key"] == "o-B") {
      // B is second in the list but third to be installed, because the pack moves to the front.
      EXPECT_EQ(e, (json{{"step", "unpack"}, {"key", "o-B"}, {"name", "B"}, {"n", 3}, {"of", 3}}));
    }
    if (e["step"] == "load" && e["key"] == "o-B") {
      EXPECT_EQ(e["of"], 3);
      // The percentage covers the whole run, so the pack and A already count in full when B
      // starts. With sizes 300, 100 and 100 for pack, A and B, B would start at (300 + 100) * 100
      // / 500 = 80.
      EXPECT_GE(e["pct"].get<int>(), (pack.size + a.size) * 100 / plan["total"].get<int>());
    }
  }

  const fs::path prof = w_.prof("vh-main");
  EXPECT_EQ(test::contentOf(prof / "BepInEx/plugins/o-A/A.dll"), "A 1.0.0");
  EXPECT_EQ(test::contentOf(prof / "BepInEx/core/BepInEx.Preloader.dll"), "preloader 5.4.2202");
  // The whole record is compared, so this also shows that no "cfgs" entry appears for a game
  // without configs.
  EXPECT_EQ(state(), (json{{"pkgs", {{"o-A", "1.0.0"}, {"o-B", "1.0.0"}, {"denikson-BepInExPack_Valheim", "5.4.2202"}}}}));
  EXPECT_EQ(test::contentOf(w_.valheim() / "winhttp.dll"), "doorstop-proxy");
  EXPECT_EQ(test::contentOf(w_.valheim() / "doorstop_config.ini"), offIni);
  EXPECT_TRUE(test::hasMode(w_.valheim() / "doorstop_config.ini", fs::perms(0644)));
  EXPECT_TRUE(fs::is_empty(w_.data() / "dl"));
  EXPECT_TRUE(tsPlan(g).ready);

  w_.clearEvents();
  size_t fetched = w_.downloads().size();
  // Everything is installed, yet the file has to come back: the Doorstop files are looked after on
  // each successful run, not only after a download.
  fs::remove(w_.valheim() / "doorstop_config.ini");
  ASSERT_TRUE(run(g));
  EXPECT_EQ(w_.steps(), Steps{"plan"});
  auto again = w_.events();
  // The total counts only what is still to be fetched, so it is 0 here although three packages are
  // listed.
  EXPECT_EQ(again[0]["total"], 0);
  for (const auto& row : again[0]["mods"]) EXPECT_TRUE(row["have"].get<bool>());
  EXPECT_EQ(w_.downloads().size(), fetched);
  EXPECT_EQ(test::contentOf(w_.valheim() / "doorstop_config.ini"), offIni);
}

TEST_F(SyncTS, ChangedVersionAndDroppedPackage) {
  LPkg pack = w_.pack("1"), a = plug("A", "1.0.0"), b = plug("B");
  ASSERT_TRUE(run(game({pack, a, b})));
  // Package A ships nothing for patchers, so the file is planted by hand to show that a removal
  // clears A's folder there as well as the one in plugins.
  test::writeText(w_.prof("vh-main") / "BepInEx/patchers/o-A/Pre.dll", "patcher");
  w_.clearEvents();

  LPkg a2 = plug("A", "1.0.1");
  ASSERT_TRUE(run(game({pack, a2})));
  Steps steps = w_.steps();
  // Removals come in no fixed order; the rest follows them.
  std::sort(steps.begin(), steps.begin() + 2);
  // A new version is a removal followed by a fresh installation, so o-A appears in both halves.
  // The unchanged pack causes no step and is not counted in "of".
  EXPECT_EQ(steps, (Steps{"remove:o-A", "remove:o-B", "plan", "load:o-A", "unpack:o-A", "done:o-A"}));
  for (const auto& e : w_.events()) {
    if (e["step"] == "unpack") {
      EXPECT_EQ(e["n"], 1);
      EXPECT_EQ(e["of"], 1);
    }
  }
  const fs::path prof = w_.prof("vh-main");
  EXPECT_FALSE(fs::exists(prof / "BepInEx/plugins/o-B"));
  EXPECT_FALSE(fs::exists(prof / "BepInEx/patchers/o-A"));
  EXPECT_EQ(test::contentOf(prof / "BepInEx/plugins/o-A/A.dll"), "A 1.0.1");
  EXPECT_EQ(state()["pkgs"], (json{{"o-A", "1.0.1"}, {"denikson-BepInExPack_Valheim", "1"}}));
}

TEST_F(SyncTS, FailureStopsAndTheNextRunResumes) {
  LPkg pack = w_.pack("1"), a = plug("A"), b = plug("B"), c = plug("C");
  w_.refuse(b);
  auto r = run(game({pack, a, b, c}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "B: Download not possible (404 Not Found)");
  EXPECT_EQ(state()["pkgs"], (json{{"o-A", "1.0.0"}, {"denikson-BepInExPack_Valheim", "1"}}));
  // The run stops at the first failure: C comes after B and was not even requested.
  for (const auto& d : w_.downloads()) EXPECT_EQ(d.find("o-C"), std::string::npos) << d;
  // The Doorstop files are put into the game only after the packages are complete, so a failed
  // first run leaves the Valheim folder without them.
  EXPECT_FALSE(fs::exists(w_.valheim() / "doorstop_config.ini"));

  w_.refuse(b, false);
  w_.clearEvents();
  ASSERT_TRUE(run(game({pack, a, b, c})));
  EXPECT_EQ(w_.steps(), (Steps{"plan", "load:o-B", "unpack:o-B", "done:o-B", "load:o-C", "unpack:o-C", "done:o-C"}));

  // A damaged archive: nothing recorded, the download removed.
  LPkg d = w_.pkg("o", "D", "1", {{"../evil.dll", "x"}});
  r = run(game({pack, a, b, c, d}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "D: Unsafe path in a mod – stopped");
  EXPECT_FALSE(state()["pkgs"].contains("o-D"));
  EXPECT_TRUE(fs::is_empty(w_.data() / "dl"));
}

TEST_F(SyncTS, PercentagesWithoutSizes) {
  LPkg pack = w_.pack("1"), a = plug("A");
  // With no sizes the total is 0, and a percentage cannot be calculated by dividing by it. Both
  // values are then reported as 100.
  pack.size = 0;
  a.size = 0;
  ASSERT_TRUE(run(game({pack, a})));
  auto events = w_.events();
  EXPECT_EQ(events[0]["total"], 0);
  int loads = 0;
  for (const auto& e : events) {
    if (e["step"] != "load") continue;
    ++loads;
    EXPECT_EQ(e["pct"], 100);
    EXPECT_EQ(e["one"], 100);
  }
  // Without this count the loop above would also pass if no load step were reported at all.
  EXPECT_GE(loads, 2);
}

TEST_F(SyncTS, CommunityPackagesReportNoLoading) {
  LPkg pack = w_.pack("1");
  LPkg h = w_.glim("glim", "Harborcall", "2.0", {{"Harborcall.dll", "plug-in"}});
  ASSERT_TRUE(run(game({pack, h})));
  Steps steps = w_.steps();
  // The first four steps are the plan and the pack's load, unpack and done. What follows belongs
  // to Harborcall and has no load among it.
  EXPECT_EQ(Steps(steps.begin() + 4, steps.end()), (Steps{"unpack:glim-Harborcall", "done:glim-Harborcall"}));
  EXPECT_EQ(test::contentOf(w_.prof("vh-main") / "BepInEx/plugins/glim-Harborcall/Harborcall.dll"), "plug-in");

  // A changed hash on the server's side is refused by name.
  w_.glim("glim", "Harborcall", "2.0", {{"Harborcall.dll", "changed"}});
  // The record already holds 2.0, so only another version makes the sync fetch the package again.
  // The rest of h still describes the first archive.
  h.version = "2.1";
  auto r = run(game({pack, h}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Harborcall: A module arrived changed – please try again");
}

TEST_F(SyncTS, RefusedListTouchesNothing) {
  LPkg pack = w_.pack("1"), a = plug("A");
  ASSERT_TRUE(run(game({pack, a})));
  const json before = state();

  // A file beside the data root, where a version that climbs out of the
  // download folder would put its archive (and then delete it).
  const fs::path victim = dataDir().parent_path() / "victim.zip";
  ASSERT_TRUE(writeFileAtomic(victim, "the player's"));

  LPkg dotted = w_.pkg("Some.Owner", "X", "1", {{"x.dll", "x"}});
  LPkg elsewhere = plug("Y");
  elsewhere.url = "https://evil.example/y.zip";
  std::vector<LPkg> bads{dotted, elsewhere};
  // An archive is kept as dl/owner-name-version.zip, so the first entry gives
  // dl/o-V-x/../../../victim.zip: the three steps up lead to dl, the data root and its parent,
  // where the victim lies. The others cover lone dots, an empty version, a backslash, a colon,
  // control characters, a non-ASCII letter and 101 characters, one over the limit.
  const std::vector<std::string> badVersions{"x/../../../victim", "x/../../../../victim", "..", ".", "",
                                             "1.0\\..\\x", "C:x", "1.0\t", std::string(101, '1'), "1.0\x7f",
                                             "1.0\xc3\xbc"};
  for (const auto& version : badVersions) {
    bads.push_back(plug("V", version));
  }
  for (const auto& bad : bads) {
    SCOPED_TRACE(bad.owner + "-" + bad.name + " " + bad.version);
    w_.clearEvents();
    // Package A is no longer listed, and still nothing is removed.
    auto r = run(game({pack, bad}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Unclear mod list from the server");
    // Not even a plan is reported, because the whole list is checked before the first step. One
    // bad entry refuses the good ones with it.
    EXPECT_TRUE(w_.events().empty());
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(fs::exists(w_.prof("vh-main") / "BepInEx/plugins/o-A/A.dll"));
  }

  EXPECT_EQ(readFile(victim).value_or(""), "the player's");
  EXPECT_FALSE(fs::exists(dataDir() / "dl" / "o-V-x"));

  LGame badId = game({pack});
  badId.id = "Bad_Id";
  EXPECT_EQ(run(badId).error().text, "?");

  // Versions as packages really write them still work, up to 100 characters.
  LPkg beta = plug("B", "1.0.0-beta+2"), build = plug("C", "5.4.2202"), longest = plug("D", std::string(100, '7'));
  ASSERT_TRUE(run(game({pack, beta, build, longest})));
  EXPECT_EQ(state()["pkgs"]["o-B"], "1.0.0-beta+2");
  EXPECT_EQ(state()["pkgs"]["o-C"], "5.4.2202");
  EXPECT_EQ(state()["pkgs"]["o-D"], std::string(100, '7'));
}

TEST_F(SyncTS, DamagedKeyInStateIsForgotten) {
  LPkg pack = w_.pack("1");
  // Neither key is on the list, which would normally mean a removal. Keys of a form that no valid
  // package has are dropped from the record instead, without a remove step.
  test::writeText(w_.prof("vh-main") / "tidewick.json", R"({"pkgs":{"../../x":"1","a.b-c":"2"}})");
  test::writeText(w_.home() / "x" / "keep.txt", "player's");
  ASSERT_TRUE(run(game({pack})));
  EXPECT_EQ(w_.steps().front(), "plan");
  EXPECT_EQ(state()["pkgs"], (json{{"denikson-BepInExPack_Valheim", "1"}}));
  EXPECT_EQ(test::contentOf(w_.home() / "x" / "keep.txt"), "player's");
}

TEST_F(SyncTS, ConfigStepRecordedOnlyWhenListed) {
  LPkg pack = w_.pack("1");
  LGame g = game({pack});
  g.cfgs = {w_.cfg("glimmerholm.rules.cfg", "[Rules]\nPvp = false\n")};
  ASSERT_TRUE(run(g));
  EXPECT_EQ(w_.steps(), (Steps{"plan", "load:denikson-BepInExPack_Valheim", "unpack:denikson-BepInExPack_Valheim",
                               "done:denikson-BepInExPack_Valheim", "cfgs"}));
  EXPECT_EQ(test::contentOf(w_.prof("vh-main") / "BepInEx/config/glimmerholm.rules.cfg"), "[Rules]\nPvp = false\n");
  // The record maps each config's name to its hash, as it maps each package to its version.
  EXPECT_EQ(state()["cfgs"], (json{{"glimmerholm.rules.cfg", g.cfgs[0].sha}}));

  // Without a list nothing is done and the record's configs stay as they were.
  w_.clearEvents();
  g.cfgs.clear();
  ASSERT_TRUE(run(g));
  EXPECT_EQ(w_.steps(), Steps{"plan"});
  EXPECT_EQ(state()["cfgs"].size(), 1u);
}

TEST(SyncTSNoGame, NothingTouched) {
  // A world without a Valheim folder. The fixture's world has one, so this test builds its own.
  test::ProfileWorld w(false);
  LGame g;
  g.id = "vh-main";
  g.ts = {w.pack("1")};
  auto r = syncTS(g, w.recorder());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::noGameDir);
  EXPECT_FALSE(fs::exists(w.prof("vh-main")));
  EXPECT_TRUE(w.events().empty());
}

TEST(PutDoorstop, SizeOnlyAndMissingLibrary) {
  test::TempDir dir;
  const fs::path prof = dir / "prof", game = dir / "valheim";
  fs::create_directories(game);
  // The profile has no winhttp.dll yet. That is noticed before anything is written, so no config
  // is left in the game.
  auto r = putDoorstop(prof, game);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "BepInEx is missing in the profile – please install again");
  EXPECT_FALSE(fs::exists(game / "doorstop_config.ini"));

  test::writeText(prof / "winhttp.dll", "proxy-one");
  struct Case {
    const char* name;
    std::optional<std::string> inGame;
    std::string after;
  };
  // Only sizes are compared: "older" has 5 bytes against 9 and is replaced, while "proxy-two" has
  // 9 like "proxy-one" and stays. The config is rewritten in all three cases.
  const Case cases[] = {
      {"missing", std::nullopt, "proxy-one"},
      {"other size", "older", "proxy-one"},
      {"same size, other content: left alone", "proxy-two", "proxy-two"},
  };
  for (const auto& c : cases) {
    fs::remove(game / "winhttp.dll");
    if (c.inGame) test::writeText(game / "winhttp.dll", *c.inGame);
    test::writeText(game / "doorstop_config.ini", "enabled = true\n");
    ASSERT_TRUE(putDoorstop(prof, game)) << c.name;
    EXPECT_EQ(test::contentOf(game / "winhttp.dll"), c.after) << c.name;
    EXPECT_EQ(test::contentOf(game / "doorstop_config.ini"), offIni) << c.name;
  }

  // A Valheim folder that cannot be written (the game holding the file).
  fs::remove(game / "winhttp.dll");
  // A folder with something in it stands where the library belongs, so no file can take its place.
  // The end of the message comes from the system, hence the check of its beginning only.
  fs::create_directories(game / "winhttp.dll" / "in-use");
  r = putDoorstop(prof, game);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text.rfind("Could not write into the Valheim folder: ", 0), 0u) << r.error().text;
}

TEST(FileSize, FilesAndOthers) {
  test::TempDir dir;
  test::writeText(dir / "f", "12345");
  // A missing file gives -1, which keeps it apart from an empty one with size 0.
  EXPECT_EQ(fileSize(dir / "f"), 5);
  EXPECT_EQ(fileSize(dir / "missing"), -1);
}

}  // namespace
}  // namespace twk
