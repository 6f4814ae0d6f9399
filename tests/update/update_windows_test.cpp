// The update end to end on Windows, through the real call table against the
// demo community server (started by scripts/windows-tests, named in
// TWK_DEMO_SERVER), which offers the stand-in program
// (tests/support/windows_stand_in.cpp) as the next version: a launcher that
// records its start.
//
// The launcher is the update runner (tests/support/update_runner.cpp), put
// where the launcher lies in the installed layout, App\<running>\Tidewick-App.exe,
// beside the real starter Tidewick.exe at the data root. It starts as the
// launcher does (with the start-up clean-up of old versions) and makes the
// page's update calls. After its pause the restart command starts the
// starter, and the starter the highest version, the new one, which records
// its start.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "core/version.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/recording_program.h"
#include "update/layout.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

std::chrono::system_clock::time_point at(const json& record) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(record["at"].get<long long>()));
}

TEST(UpdateOnWindows, TheStarterStartsTheNewVersionAfterThePauseAndOldVersionsGo) {
  const std::string server = platform::envVar("TWK_DEMO_SERVER").value_or("");
  ASSERT_FALSE(server.empty()) << "TWK_DEMO_SERVER is not set: scripts/windows-tests starts the demo server "
                                  "offering twk_stand_in.exe as the next version and names its address there";
  test::TempDir tmp;
  const fs::path root = tmp / pathFromUtf8("Tidewick ö");
  const fs::path app = root / "App";
  auto program = [&](const std::string& version) { return app / pathFromUtf8(version) / platform::appExeName; };

  // The installed layout after a few updates: older versions, one cut off
  // while it was written, the previous starter, and the running version.
  fs::create_directories(root);
  fs::copy_file(pathFromUtf8(TWK_STARTER_BIN), root / platform::starterName);
  test::writeText(root / (std::string(platform::starterName) + ".old"), "the previous starter");
  for (const char* old : {"0.11.0", "0.12.0", "0.13.0"}) test::placeRecordingProgram(program(old), old);
  test::writeText(app / "0.13.0.part" / platform::appExeName, "cut off");
  fs::create_directories(program(appVersion()).parent_path());
  fs::copy_file(pathFromUtf8(TWK_UPDATE_RUNNER), program(appVersion()));
  test::writeText(root / "data" / "settings.json", R"({"lang":"en"})");

  const fs::path recordFile = tmp / "runner.jsonl";
  auto run = platform::runCaptured(
      {.argv = {utf8OfPath(program(appVersion())), server, utf8OfPath(recordFile)}, .workDir = root, .env = {}});
  ASSERT_EQ(run.exitCode, 0) << run.output << test::contentOf(recordFile);

  json info, answer, quit;
  std::vector<std::string> progress;
  int quits = 0;
  for (const json& r : test::jsonLinesIn(recordFile)) {
    if (r.contains("call")) {
      EXPECT_EQ(r["error"], "") << r.dump();
      if (r["call"] == "goUpdateInfo") info = r["value"];
      if (r["call"] == "goUpdateRun") answer = r;
    } else if (r.contains("quit")) {
      quit = r;
      ++quits;
    } else if (r["page"] == "updProgress") {
      progress.push_back(r["args"][0]);
    }
  }
  ASSERT_TRUE(info.is_object()) << test::contentOf(recordFile);
  EXPECT_EQ(info["mine"], appVersion());
  EXPECT_EQ(info["newer"], true);
  const std::string version = info["version"];
  ASSERT_FALSE(answer.is_null()) << test::contentOf(recordFile);
  EXPECT_EQ(answer["value"], nullptr);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "100");
  // The window was asked to close once, a moment after the answer.
  ASSERT_EQ(quits, 1);
  EXPECT_GE(at(quit) - at(answer), 500ms);

  // The start-up clean-up kept the running version and the newest older
  // one; the update added the new version, the program the server offered.
  EXPECT_EQ(test::namesIn(app), (std::set<std::string>{"0.13.0", appVersion(), version}));
  EXPECT_FALSE(fs::exists(root / (std::string(platform::starterName) + ".old")));
  EXPECT_TRUE(test::contentOf(program(version)) == test::contentOf(pathFromUtf8(TWK_STAND_IN_BIN)));

  // The restart command waits about three seconds, then the starter starts
  // the highest version: the new one, in its folder, without arguments.
  for (int i = 0; i < 300 && test::startsOf(program(version)).empty(); ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(500ms);  // a second start would show by now
  auto starts = test::startsOf(program(version));
  ASSERT_EQ(starts.size(), 1u) << "the new version was not started";
  EXPECT_EQ(starts[0].cwd, utf8OfPath(program(version).parent_path()));
  EXPECT_EQ(starts[0].args, 0u);
  EXPECT_GE(starts[0].started - at(answer), 2s);
  auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::cout << "after the answer: quit asked in " << ms(at(quit) - at(answer)) << " ms, the new version started in "
            << ms(starts[0].started - at(answer)) << " ms\n";
  EXPECT_TRUE(test::startsOf(program("0.13.0")).empty());

  // The new version's own clean-up at its start keeps the version just left
  // as the fallback.
  cleanVersionsIn(root, version);
  EXPECT_EQ(test::namesIn(app), (std::set<std::string>{appVersion(), version}));
}

}  // namespace
}  // namespace twk
