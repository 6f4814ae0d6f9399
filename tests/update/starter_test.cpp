// The starter program as built, run in a data root of its own, with
// programs in the version folders that record their starts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/files.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/recording_program.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

TEST(Starter, StartsTheHighestInstalledVersionWithoutArguments) {
  struct Case {
    std::vector<std::string> programs;  // version folders holding the program
    std::vector<std::string> empty;     // version folders without it
    std::string started;                // "" when nothing may start
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"0.9.0", "0.14.0", "0.13.10", "backup"}, {"1.0"}, "0.14.0"},
           {{"0.9.0", "0.14.0", "0.13.2", "0.15.0.part"}, {"1.0"}, "0.14.0"},
           {{"0.9.10", "0.10.0"}, {}, "0.10.0"},
           {{"0.14.0", "v0.15"}, {}, "v0.15"},
           {{"1.2.3-rc4", "1.2.5"}, {}, "1.2.3-rc4"},
           {{"0.14.0.part"}, {"0.15.0"}, ""},
       }) {
    SCOPED_TRACE(c.started.empty() ? "none" : c.started);
    test::TempDir root;
    fs::path starter = root / platform::starterName;
    fs::copy_file(pathFromUtf8(TWK_STARTER_BIN), starter);
    auto program = [&](const std::string& v) { return root / "App" / pathFromUtf8(v) / platform::appExeName; };
    for (const auto& v : c.programs) test::placeRecordingProgram(program(v));
    for (const auto& v : c.empty) fs::create_directories(root / "App" / pathFromUtf8(v));

    // Started from elsewhere: the starter finds the data root by itself.
    auto run = platform::runCaptured({.argv = {utf8OfPath(starter)}, .workDir = fs::temp_directory_path(), .env = {}});

    if (c.started.empty()) {
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.output.find("no launcher version"), std::string::npos) << run.output;
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (int i = 0; i < 200 && test::startsOf(program(c.started)).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a second start would show by now
    auto starts = test::startsOf(program(c.started));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, 0u);
    EXPECT_EQ(starts[0].cwd, utf8OfPath(program(c.started).parent_path()));
    for (const auto& v : c.programs) {
      if (v != c.started) {
        EXPECT_TRUE(test::startsOf(program(v)).empty()) << v << " was started too";
      }
    }
  }
}

}  // namespace
}  // namespace twk
