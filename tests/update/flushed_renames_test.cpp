// The renames of an update reach the disk before the next step: after each
// rename of the starter or of a version folder its folder is flushed, so a
// power loss leaves a starter and a whole version under their names. Watched
// with strace on this test program's own cases of those renames, run in a
// process of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "base/files.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

TEST(FlushedRenames, EachRenameOfTheUpdateIsFlushedBeforeTheNext) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const fs::path self = fs::read_symlink("/proc/self/exe");
  // The names the update gives: the starter, its ".old", a version folder.
  const std::set<std::string> watched = {platform::starterName, std::string(platform::starterName) + ".old",
                                         "0.15.0"};
  for (const char* cases : {"ReplaceStarter.KeepsThePreviousOneAsOld", "ReplaceStarter.WritesANewStarterInPlace",
                            "InstallVersion.WritesTheProgramAndReplacesAnOlderCopy"}) {
    SCOPED_TRACE(cases);
    test::TempDir dir;
    const fs::path log = dir / "strace.log";
    const std::string cmd = "strace -f -qq -e trace=openat,fsync,rename,renameat,renameat2 -o '" + log.string() +
                            "' '" + self.string() + "' --gtest_filter=" + cases + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    static const std::regex openRe(R"re(openat\(AT_FDCWD, "([^"]+)", [^)]*O_DIRECTORY[^)]*\) = (\d+))re");
    static const std::regex syncRe(R"re(fsync\((\d+)\) += 0)re");
    static const std::regex renameRe(
        R"re(rename(?:at2?)?\((?:AT_FDCWD, )?"[^"]+", (?:AT_FDCWD, )?"([^"]+)"[^)]*\) += 0)re");
    std::map<std::string, std::string> folderOf;  // descriptor -> folder
    std::string pending;                         // the folder of a rename not flushed yet
    std::vector<std::string> unflushed;
    size_t renames = 0;
    std::istringstream in(readFile(log).value_or(""));
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, openRe)) {
        folderOf[m[2]] = m[1];
      } else if (std::regex_search(line, m, syncRe)) {
        if (folderOf.count(m[1]) && folderOf[m[1]] == pending) pending.clear();
      } else if (std::regex_search(line, m, renameRe)) {
        const fs::path target(m[1].str());
        if (!watched.count(target.filename().string())) continue;
        if (!pending.empty()) unflushed.push_back(pending);
        pending = target.parent_path().string();
        ++renames;
      }
    }
    if (!pending.empty()) unflushed.push_back(pending);
    EXPECT_GT(renames, 0u);
    EXPECT_EQ(unflushed, std::vector<std::string>{}) << "a rename in these folders was not flushed";
  }
}

}  // namespace
}  // namespace twk
