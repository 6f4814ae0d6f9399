// The starter program as built, run in a data root of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/files.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

TEST(Starter, StartsTheHighestInstalledVersionWithoutArguments) {
  TWK_LINUX_ONLY("the installed versions are shell script stand-ins (Windows restart line and program starts: tests/platform_windows/)");
  struct Case {
    std::vector<std::string> programs;  // version folders holding the program
    std::vector<std::string> empty;     // version folders without it
    std::string started;                // "" when nothing may start
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"0.9.0", "0.14.0", "0.13.2", "0.15.0.part"}, {"1.0"}, "0.14.0"},
           {{"0.9.10", "0.10.0"}, {}, "0.10.0"},
           {{"0.14.0", "v0.15"}, {}, "v0.15"},
           {{"1.2.3-rc4", "1.2.5"}, {}, "1.2.3-rc4"},
           {{"0.14.0.part"}, {"0.15.0"}, ""},
       }) {
    test::TempDir root;
    fs::path starter = root / platform::starterName;
    fs::copy_file(TWK_STARTER_BIN, starter);
    fs::path log = root / "started";
    for (const auto& v : c.programs) {
      fs::create_directories(root / "App" / v);
      test::writeScript(root / "App" / v / platform::appExeName, "echo \"" + v + " $# $PWD\" >> \"" + log.string() + "\"");
    }
    for (const auto& v : c.empty) fs::create_directories(root / "App" / v);

    // Started from elsewhere: the starter finds the data root by itself.
    auto run = platform::runCaptured({.argv = {starter.string()}, .workDir = "/", .env = {}});

    if (c.started.empty()) {
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.output.find("no launcher version"), std::string::npos) << run.output;
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a second start would show by now
    auto text = readFile(log);
    ASSERT_TRUE(text) << c.started;
    EXPECT_EQ(*text, c.started + " 0 " + (root / "App" / c.started).string() + "\n");
  }
}

}  // namespace
}  // namespace twk
