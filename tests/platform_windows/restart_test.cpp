// The restart after an update: the exact cmd.exe line, and a stand-in
// started by it after the pause, in its own folder, without arguments.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/windows/restart.h"
#include "test_support.h"

namespace twk::test {
namespace {

TEST(Restart, CommandLineIsExact) {
  EXPECT_EQ(platform::win::restartCommandLine(L"C:\\Games\\Tidewick\\Tidewick.exe"),
            L"cmd.exe /C ping -n 4 127.0.0.1 >nul & start \"\" \"C:\\Games\\Tidewick\\Tidewick.exe\"");
}

TEST(Restart, StartsTheProgramAfterThePause) {
  TempDir dir;
  // "&" would end the command if the path were not quoted.
  fs::path folder = dir.path / pathOf("Spiele & mehr ä 日本");
  fs::path exe = copyEcho(folder, "Tidewick.exe");
  fs::path rec = dir.path / "rec";
  ScopedEnv out("TWK_ECHO_OUT", textOf(rec));
  auto start = std::chrono::steady_clock::now();
  auto r = platform::startAfterPause(exe);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_FALSE(fs::exists(rec)) << "started without the pause";
  ASSERT_TRUE(waitForFile(rec));
  auto waited = std::chrono::steady_clock::now() - start;
  // Four echo requests one second apart: about three seconds.
  EXPECT_GE(waited, std::chrono::seconds(2));
  auto got = readRecord(rec);
  ASSERT_TRUE(got);
  EXPECT_TRUE(fs::equivalent(pathOf(got->cwd), folder)) << got->cwd;
  EXPECT_TRUE(got->args.empty());
}

}  // namespace
}  // namespace twk::test
