#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "base/files.h"
#include "core/paths.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/system.h"
#include "update/layout.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

// Waits for a file that a started program writes; false when it never comes.
bool waitForFile(const fs::path& p) {
  for (int i = 0; i < 300 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(p);
}

TEST(CleanVersions, KeepsRunningNewerAndOneFallback) {
  test::TempDir root;
  for (const char* v : {"0.11.0", "0.12.0", "0.13.0", "0.14.0", "0.15.0", "0.13.0.part", "0.14", "backup"})
    fs::create_directories(root / "App" / v);
  test::writeText(root / "App" / "0.13.0.part" / platform::appExeName, "half");
  test::writeText(root / "App" / "0.10.0", "a file, not a version folder");
  test::writeText(root / (std::string(platform::starterName) + ".old"), "previous starter");
  test::writeText(root / platform::starterName, "starter");

  cleanVersionsIn(root.path(), "0.14.0");

  EXPECT_EQ(test::namesIn(root / "App"), (std::set<std::string>{"0.10.0", "0.13.0", "0.14", "0.14.0", "0.15.0"}));
  EXPECT_EQ(test::namesIn(root.path()), (std::set<std::string>{"App", platform::starterName}));
}

TEST(CleanVersions, WithoutAppFolderOnlyTheOldStarterGoes) {
  test::TempDir root;
  test::writeText(root / (std::string(platform::starterName) + ".old"), "previous starter");
  cleanVersionsIn(root.path(), "0.14.0");
  EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(InstalledLayout, AppFolderInAnyCaseAndTheStarter) {
  struct Case {
    const char* exe;  // under the data root
    bool starter;
    bool installed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"App/0.14.0/x", true, true},
           {"app/0.14.0/x", true, true},
           {"aPP/0.14.0/x", true, true},
           {"App/0.14.0/x", false, false},
           {"App/x", true, false},
           {"Apps/0.14.0/x", true, false},
       }) {
    test::DataRoot root;
    test::writeText(root.base() / c.exe, "program");
    if (c.starter) test::writeText(root.base() / platform::starterName, "starter");
    EXPECT_EQ(installedLayoutAt(root.base() / c.exe), c.installed) << c.exe << " starter " << c.starter;
  }
}

TEST(InstalledLayout, LinksToTheExecutableAreResolved) {
  TWK_LINUX_ONLY("a symbolic link, which Windows lets only administrators and developers make");
  test::DataRoot root;
  test::TempDir elsewhere;
  test::writeText(root.base() / "App/0.14.0/x", "program");
  test::writeText(root.base() / platform::starterName, "starter");
  fs::create_symlink(root.base() / "App/0.14.0/x", elsewhere / "x");
  EXPECT_TRUE(installedLayoutAt(elsewhere / "x"));
}

TEST(InstallVersion, RefusesNamesThatAreNotOneFolder) {
  test::DataRoot root;
  for (const char* v : {"", ".", "..", "a/b", "../0.15.0", "/tmp/x", "a\\b", "0.15.0.part"}) {
    auto r = installVersion(v, "program");
    ASSERT_FALSE(r) << v;
    EXPECT_NE(r.error().text.find("Invalid version"), std::string::npos) << r.error().text;
  }
  EXPECT_EQ(test::namesIn(root.base()), std::set<std::string>{"data"});
}

TEST(InstallVersion, WritesTheProgramAndReplacesAnOlderCopy) {
  test::DataRoot root;
  test::writeText(root.base() / "App/0.15.0.part/leftover", "from a broken run");
  test::writeText(root.base() / "App/0.15.0/stale", "from before");

  ASSERT_TRUE(installVersion("0.15.0", "new program"));

  fs::path exe = root.base() / "App/0.15.0" / platform::appExeName;
  EXPECT_EQ(test::contentOf(exe), "new program");
  EXPECT_TRUE(test::hasMode(exe, fs::perms(0755)));
  EXPECT_TRUE(test::hasMode(exe.parent_path(), fs::perms(0755)));
  EXPECT_EQ(test::namesIn(exe.parent_path()), std::set<std::string>{platform::appExeName});
  EXPECT_EQ(test::namesIn(root.base() / "App"), std::set<std::string>{"0.15.0"});
}

TEST(InstallVersion, ReportsAFolderThatCannotBeMade) {
  test::DataRoot root;
  test::writeText(root.base() / "App", "not a folder");
  auto r = installVersion("0.15.0", "new program");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("App"), std::string::npos) << r.error().text;
  EXPECT_EQ(test::contentOf(root.base() / "App"), "not a folder");
}

TEST(InstallVersion, LeavesNoPartFolderWhenTheProgramCannotBeWritten) {
  TWK_LINUX_ONLY("the system's limit of 4095 bytes to a path; Windows takes paths of any length in the long form");
  test::DataRoot dataRoot;
  // A data root so deep that the .part folder can still be made but the
  // program's path inside it is longer than the system accepts.
  fs::path root = dataRoot.base();
  // "/App/" and ".part" add 10 characters; the part path ends 2 below the
  // limit, and the version stays a valid name of at most 250 characters.
  const size_t maxPath = 4095;
  while (root.string().size() + 12 + 250 < maxPath) root /= std::string(200, 'd');
  fs::create_directories(root);
  size_t versionLen = maxPath - root.string().size() - 12;
  ASSERT_GT(versionLen, 6u);
  ASSERT_LE(versionLen, 250u);
  std::string version = "0.15.0-" + std::string(versionLen - 7, 'x');
  setBaseDir(root);

  auto r = installVersion(version, "new program");
  ASSERT_FALSE(r);
  EXPECT_EQ(test::namesIn(root / "App"), std::set<std::string>{});
}

TEST(ReplaceStarter, WritesANewStarterInPlace) {
  test::DataRoot root;
  auto r = replaceStarter("starter v2");
  ASSERT_TRUE(r) << r.error().text;
  fs::path s = root.base() / platform::starterName;
  EXPECT_EQ(test::contentOf(s), "starter v2");
  EXPECT_TRUE(test::hasMode(s, fs::perms(0755)));
  EXPECT_EQ(test::namesIn(root.base()), (std::set<std::string>{"data", platform::starterName}));
}

TEST(ReplaceStarter, KeepsThePreviousOneAsOld) {
  test::DataRoot root;
  fs::path s = root.base() / platform::starterName;
  test::writeText(s, "starter v1");
  test::writeText(root.base() / (std::string(platform::starterName) + ".old"), "starter v0");
  ASSERT_TRUE(replaceStarter("starter v2"));
  EXPECT_EQ(test::contentOf(s), "starter v2");
  EXPECT_EQ(test::contentOf(root.base() / (std::string(platform::starterName) + ".old")), "starter v1");
  EXPECT_FALSE(fs::exists(root.base() / (std::string(platform::starterName) + ".new")));
}

TEST(ReplaceStarter, AFailedRenameLeavesThePresentStarter) {
  test::DataRoot root;
  fs::path s = root.base() / platform::starterName;
  test::writeText(s, "starter v1");
  // A folder with content under the ".old" name cannot be removed by the
  // replacement, and the starter cannot be renamed onto it.
  test::writeText(root.base() / (std::string(platform::starterName) + ".old") / "keep", "x");

  auto r = replaceStarter("starter v2");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find(utf8OfPath(s)), std::string::npos) << r.error().text;
  EXPECT_EQ(test::contentOf(s), "starter v1");
  EXPECT_FALSE(fs::exists(root.base() / (std::string(platform::starterName) + ".new")));
}

TEST(FileSum, HexOfTheContentOrEmpty) {
  test::TempDir dir;
  test::writeText(dir / "abc", "abc");
  EXPECT_EQ(fileSum(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::writeText(dir / "empty", "");
  EXPECT_EQ(fileSum(dir / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fileSum(dir / "missing"), "");
}

TEST(RestartSelf, StartsTheProgramLaterInItsFolderWithoutArguments) {
  TWK_LINUX_ONLY("a shell script as the program (Windows: tests/platform_windows/restart_test.cpp)");
  test::TempDir dir;
  // Shell syntax in the path must stay part of the name.
  fs::path folder = dir / "my launcher; touch pwned";
  fs::create_directories(folder);
  fs::path exe = folder / "prog $(touch pwned2) 'x\"";
  test::writeScript(exe, "echo \"$# $PWD\" > \"" + (dir / "ran").string() + "\"");

  ASSERT_TRUE(restartSelf(exe));

  ASSERT_TRUE(waitForFile(dir / "ran"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the line is complete
  EXPECT_EQ(test::contentOf(dir / "ran"), "0 " + folder.string() + "\n");
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(fs::exists(folder / "pwned2"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

}  // namespace
}  // namespace twk
