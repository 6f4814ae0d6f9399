// Files a mod wrote and the backups it made are on the disk before the
// record that names them: a power loss never leaves a record whose files
// are empty. Watched with strace on a synchronisation in its own process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/files.h"
#include "mods/download.h"
#include "mods/installed.h"
#include "support/mod_world.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

TEST(Flushed, FilesAndBackupsReachTheDiskBeforeTheRecord) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  test::ModWorld w;
  fs::path game = w.home() / "game";
  test::writeText(game / "data" / "x.cfg", "the player's original");
  LMod a = w.mod("A", "game", {{"A/data/x.cfg", "bytes of A"}, {"A/new/a.txt", "a"}});
  nlohmann::json g{{"id", "one"},
                   {"steam", "4000"},
                   {"mods", {{{"folder", a.folder}, {"target", a.target}, {"key", a.key}, {"sha256", a.sha256}, {"size", a.size}}}}};
  fs::path file = w.home() / "game-record.json";
  std::ofstream(file) << g.dump();
  fs::path log = w.home() / "strace.log";
  std::string cmd = "strace -f -qq -e trace=openat,fsync,fdatasync,rename -o '" + log.string() + "' '" +
                    TWK_SYNC_RUNNER + "' '" + w.data().parent_path().string() + "' '" + w.home().string() + "' '" +
                    w.server().url() + "' '" + file.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  auto rec = loadInstalled("4000");
  ASSERT_EQ(rec.mods.size(), 1u);
  std::set<std::string> named(rec.mods[0].files.begin(), rec.mods[0].files.end());
  for (const auto& b : rec.mods[0].backup) named.insert(backupPath(b).string());
  ASSERT_EQ(named.size(), 3u);

  // Which written file each descriptor is, which of them were flushed, and
  // what was flushed when the record took its final name.
  static const std::regex openRe(R"re(openat\(AT_FDCWD, "([^"]+)", O_(WRONLY|RDWR)[^)]*\) = (\d+))re");
  static const std::regex syncRe(R"re((fsync|fdatasync)\((\d+)\) += 0)re");
  static const std::regex renameRe(R"re(rename\("[^"]+", "([^"]+)"\) += 0)re");
  std::map<std::string, std::string> fdPath;
  std::set<std::string> flushed;
  std::set<std::string> atRecord;
  bool recordSeen = false;
  std::istringstream in(readFile(log).value_or(""));
  const std::string recordPath = (w.data() / "mods-4000.json").string();
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, openRe)) {
      fdPath[m[3]] = m[1];
    } else if (std::regex_search(line, m, syncRe)) {
      if (fdPath.count(m[2])) flushed.insert(fdPath[m[2]]);
    } else if (std::regex_search(line, m, renameRe) && m[1] == recordPath) {
      atRecord = flushed;
      recordSeen = true;
    }
  }
  ASSERT_TRUE(recordSeen);
  for (const auto& p : named) EXPECT_TRUE(atRecord.count(p)) << p << " was not flushed before the record";
}

}  // namespace
}  // namespace twk
