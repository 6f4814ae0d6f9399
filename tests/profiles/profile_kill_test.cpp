// A synchronisation killed while a package downloads: the record matches the
// disk, and the next run installs exactly what is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "platform/platform.h"
#include "profiles/profile_state.h"
#include "profiles/profile_sync.h"
#include "server/conf.h"
#include "support/child.h"
#include "support/profile_world.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json pkgJson(const LPkg& p) {
  return {{"src", p.src},   {"owner", p.owner}, {"name", p.name}, {"version", p.version},
          {"url", p.url},   {"size", p.size},   {"pack", p.pack}, {"sha", p.sha}};
}

// The synchronisation that ProfileKill.SyncKilledWhileDownloading starts in
// a process of its own and kills; it runs only there.
TEST(ProfileKill, ChildRun) {
  auto base = platform::envVar("TWK_KILL_BASE");
  auto game = platform::envVar("TWK_KILL_GAME");
  if (!base || !game) GTEST_SKIP() << "started by ProfileKill.SyncKilledWhileDownloading only";
  setBaseDir(pathFromUtf8(*base));
  loadSettings();
  loadConf();
  auto r = syncTS(json::parse(*game).get<LGame>(), [](const json&) {});
  EXPECT_TRUE(r) << r.error().text;
}

TEST(ProfileKill, SyncKilledWhileDownloading) {
  test::ProfileWorld w;
  LGame g;
  g.id = "vh-main";
  std::vector<LPkg> pkgs{w.pkg("o", "A", "1", {{"plugins/A.dll", "a"}}),
                         w.pkg("o", "B", "1", {{"plugins/B.dll", std::string(64 * 1024, 'b')}}),
                         w.pkg("o", "C", "1", {{"plugins/C.dll", "c"}}), w.pkg("o", "D", "1", {{"plugins/D.dll", "d"}}),
                         w.pack("1")};
  g.ts = pkgs;
  json record{{"id", g.id}, {"ts", json::array()}};
  for (const auto& p : pkgs) record["ts"].push_back(pkgJson(p));

  // The pack goes first, so B is the third of the five downloads.
  w.hold(pkgs[1]);
  // The child's own temp folders land in the world, which goes with the test.
  fs::create_directories(w.home() / "tmp");
  const std::string tmp = utf8OfPath(w.home() / "tmp");
  test::Child child({utf8OfPath(platform::exePath()), "--gtest_filter=ProfileKill.ChildRun"},
                    {{"TMPDIR", tmp}, {"TMP", tmp}, {"TEMP", tmp}, {"TWK_KILL_BASE", utf8OfPath(baseDir())},
                     {"TWK_KILL_GAME", record.dump()}});
  ASSERT_TRUE(child.started());

  const fs::path partial = w.data() / "dl" / "o-B-1.zip";
  for (int i = 0; i < 1000 && fileSize(partial) < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(child.kill()) << "the child ended before it was killed";
  w.hold(pkgs[1], false);

  // What the record lists is on disk, and nothing more was recorded.
  profState st = loadProf(g.id);
  EXPECT_EQ(st.pkgs, (std::map<std::string, std::string>{{"denikson-BepInExPack_Valheim", "1"}, {"o-A", "1"}}));
  EXPECT_TRUE(fs::exists(w.prof(g.id) / "winhttp.dll"));
  EXPECT_TRUE(fs::exists(w.prof(g.id) / "BepInEx/plugins/o-A/A.dll"));
  EXPECT_FALSE(fs::exists(w.prof(g.id) / "BepInEx/plugins/o-B"));

  ASSERT_TRUE(syncTS(g, w.recorder()));
  EXPECT_EQ(w.steps(), (std::vector<std::string>{"plan", "load:o-B", "unpack:o-B", "done:o-B", "load:o-C",
                                                 "unpack:o-C", "done:o-C", "load:o-D", "unpack:o-D", "done:o-D"}));
  EXPECT_EQ(loadProf(g.id).pkgs.size(), 5u);
  EXPECT_EQ(test::contentOf(w.prof(g.id) / "BepInEx/plugins/o-B/B.dll"), std::string(64 * 1024, 'b'));
  EXPECT_TRUE(fs::is_empty(w.data() / "dl"));
  EXPECT_TRUE(tsPlan(g).ready);
}

}  // namespace
}  // namespace twk
