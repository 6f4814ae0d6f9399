/*
 * Checks the rules around a profile's recorded state: which package addresses and keys are
 * accepted, how the state file is written and read back, and what plan follows from it. The
 * address and key tests work on values alone, while the others write real files into a test data
 * folder. The plan compares the recorded versions with the game's package list, so the last table
 * feeds it hand-written state files and compares the resulting counts and flags.
 */
#include <gtest/gtest.h>

#include "base/files.h"
#include "build_config.h"
#include "profiles/profile_state.h"
#include "support/env.h"
#include "support/profile_world.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// src keeps its default, so the address is judged by scheme and host.
LPkg tsPkg(const std::string& url) {
  LPkg p;
  p.owner = "a";
  p.name = "b";
  p.url = url;
  return p;
}

// A community package has a path on the own server in place of a full address, and the length of
// its hash is part of the check. shaLen lets a case miss the required 64 by one.
LPkg glimPkg(const std::string& url, size_t shaLen) {
  LPkg p = tsPkg(url);
  p.src = "glim";
  p.sha = std::string(shaLen, 'a');
  return p;
}

TEST(PkgURL, AddressesAndTheTestSwitch) {
  const std::string host = TWK_PACKAGE_HOST, host2 = TWK_PACKAGE_HOST2;
  struct Case {
    const char* name;
    LPkg pkg;
    bool plain;     // without TWK_TEST_ANYURL
    bool switched;  // with TWK_TEST_ANYURL=1
  };
  const Case cases[] = {
      {"package host", tsPkg("https://" + host + "/package/download/a/b/1.0.0/"), true, true},
      {"sub-domain with a dot", tsPkg("https://cdn." + host + "/a.zip"), true, true},
      {"host in capitals, with a port", tsPkg("HTTPS://CDN." + host + ":8443/a.zip"), true, true},
      {"second host", tsPkg("https://" + host2 + "/live/a.zip"), true, true},
      {"look-alike host without the dot", tsPkg("https://evil" + host + "/a.zip"), false, false},
      {"host only in the user part", tsPkg("https://" + host + "@evil.example/a.zip"), false, false},
      {"https elsewhere, even with the switch", tsPkg("https://127.0.0.1/a.zip"), false, false},
      {"plain http on the package host", tsPkg("http://" + host + "/a.zip"), false, true},
      {"plain http on a test server", tsPkg("http://127.0.0.1:8080/a.zip"), false, true},
      {"no address at all", tsPkg("not a url"), false, false},
      {"community package", glimPkg("/api/launcher/plugin?id=x", 64), true, true},
      {"community package, 63-character sha", glimPkg("/api/launcher/plugin?id=x", 63), false, false},
      {"community package without the question mark", glimPkg("/api/launcher/plugin", 64), false, false},
      {"community package on another path", glimPkg("/api/launcher/modfile?id=x", 64), false, false},
  };
  for (const auto& c : cases) {
    {
      // Unset explicitly, so a value from the surrounding environment cannot change the result.
      // The braces end each setting before the next one begins.
      test::ScopedEnv off("TWK_TEST_ANYURL", std::nullopt);
      EXPECT_EQ(pkgURLOK(c.pkg), c.plain) << c.name;
    }
    {
      // Only the exact value 1 switches; any other text must behave like no value.
      test::ScopedEnv other("TWK_TEST_ANYURL", "yes");
      EXPECT_EQ(pkgURLOK(c.pkg), c.plain) << c.name << " (switch not exactly 1)";
    }
    test::ScopedEnv on("TWK_TEST_ANYURL", "1");
    EXPECT_EQ(pkgURLOK(c.pkg), c.switched) << c.name << " (switch on)";
  }
}

TEST(PkgKey, Rule) {
  EXPECT_TRUE(pkgKeyOK("denikson-BepInExPack_Valheim"));
  // 80 characters before the dash are still allowed, and the list below shows that 81 are not.
  EXPECT_TRUE(pkgKeyOK(std::string(80, 'a') + "-" + std::string(120, 'b')));
  // A key needs exactly one dash with something on both sides, and neither side takes a dot or a
  // slash.
  for (const std::string& bad : std::vector<std::string>{"a.b-c", "a-b-c", "a-", "-b", "a/b-c", "a-b.c",
                                                         std::string(81, 'a') + "-b", ""}) {
    EXPECT_FALSE(pkgKeyOK(bad)) << bad;
  }
}

TEST(ProfState, FileFormatAndDamagedFiles) {
  test::DataRoot root;
  fs::create_directories(root.data() / "profiles" / "vh-main");
  const fs::path file = root.data() / "profiles" / "vh-main" / "tidewick.json";

  ASSERT_TRUE(saveProf("vh-main", profState{}));
  // An empty cfgs is left out, while pkgs is written even when empty. The indent is one blank,
  // with no line feed at the end.
  EXPECT_EQ(readFile(file).value_or(""), "{\n \"pkgs\": {}\n}");

  profState st;
  // Given with z first on purpose: the map sorts its keys, so "a-b" stands first in the file and
  // the bytes do not depend on the order of insertion.
  st.pkgs = {{"z-b", "1.0"}, {"a-b", "2.0"}};
  st.cfgs = {{"x.cfg", std::string(64, 'f')}};
  ASSERT_TRUE(saveProf("vh-main", st));
  EXPECT_EQ(readFile(file).value_or(""), "{\n \"cfgs\": {\n  \"x.cfg\": \"" + std::string(64, 'f') +
                                             "\"\n },\n \"pkgs\": {\n  \"a-b\": \"2.0\",\n  \"z-b\": \"1.0\"\n }\n}");
  auto back = loadProf("vh-main");
  EXPECT_EQ(back.pkgs, st.pkgs);
  EXPECT_EQ(back.cfgs, st.cfgs);

  EXPECT_EQ(saveProf("Bad_Id", st).error().text, "?");
  EXPECT_EQ(saveProf("../x", st).error().text, "?");

  // Cut-off JSON, a list in place of the object, the wrong type inside pkgs, and an empty file.
  // Each loads as an empty state, just as a missing file does.
  for (const std::string damaged : {"{", "[]", "{\"pkgs\":[1]}", ""}) {
    test::writeText(file, damaged);
    auto s = loadProf("vh-main");
    EXPECT_TRUE(s.pkgs.empty() && s.cfgs.empty()) << damaged;
  }
  fs::remove(file);
  EXPECT_TRUE(loadProf("vh-main").pkgs.empty());
}

TEST(TsPlan, Table) {
  struct Case {
    const char* name;
    bool valheim;          // the Valheim folder is known
    bool doorstop;         // winhttp.dll stands in it
    std::optional<json> state;
    json want;             // load, bytes, remove, ready, noGame
  };
  // Both packages missing gives 2 loads and 10 + 20 = 30 bytes; with only a-b outdated it is 1
  // load and 10 bytes. The Doorstop row has nothing to load or remove and is still not ready,
  // because winhttp.dll is missing from the game folder.
  const Case cases[] = {
      {"no state file", true, true, std::nullopt, {2, 30, 0, false, false}},
      {"a version changed", true, true, json{{"pkgs", {{"a-b", "1.0.0"}, {"c-d", "2"}}}}, {1, 10, 0, false, false}},
      {"a key no longer listed", true, true, json{{"pkgs", {{"a-b", "1.0.1"}, {"c-d", "2"}, {"x-y", "1"}}}},
       {0, 0, 1, false, false}},
      {"everything there", true, true, json{{"pkgs", {{"a-b", "1.0.1"}, {"c-d", "2"}}}}, {0, 0, 0, true, false}},
      {"everything there but Doorstop", true, false, json{{"pkgs", {{"a-b", "1.0.1"}, {"c-d", "2"}}}},
       {0, 0, 0, false, false}},
      {"no Valheim folder", false, false, json{{"pkgs", {{"c-d", "2"}, {"x-y", "1"}}}}, {1, 10, 1, false, true}},
  };
  for (const auto& c : cases) {
    test::ProfileWorld w(c.valheim);
    if (c.doorstop) test::writeText(w.valheim() / "winhttp.dll", "proxy");
    if (c.state) test::writeText(w.prof("vh-main") / "tidewick.json", c.state->dump());
    LGame g = json{{"id", "vh-main"},
                   {"steam", "4000"},
                   {"ts", {{{"owner", "a"}, {"name", "b"}, {"version", "1.0.1"}, {"size", 10}},
                           {{"owner", "c"}, {"name", "d"}, {"version", "2"}, {"size", 20}}}}}
                  .get<LGame>();
    ModsPlan p = tsPlan(g);
    // Compared as one JSON list, so a failure shows all five values side by side.
    EXPECT_EQ(json({p.load, p.bytes, p.remove, p.ready, p.noGame}), c.want) << c.name;
    // Holds even in the row where everything is in place, so needed does not mean that work is
    // pending; ready tells that.
    EXPECT_TRUE(p.needed) << c.name;
    EXPECT_EQ(p.other, "") << c.name;
    EXPECT_EQ(p.gameDir, c.valheim ? w.valheim().string() : "") << c.name;
  }
}

}  // namespace
}  // namespace twk
