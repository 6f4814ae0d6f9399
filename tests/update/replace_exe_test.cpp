#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/files.h"
#include "support/env.h"
#include "update/update_run.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceExecutable, AFailedFinalRenamePutsTheProgramBack) {
  test::TempDir dir;
  fs::path exe = dir / "tidewick-app";
  fs::path fresh = withSuffix(exe, ".new");
  test::writeText(exe, "old program");
  test::writeText(fresh, "");
  test::TempDir elsewhere;
  test::writeText(elsewhere / "pinned", "");

  // A child in a mount namespace of its own pins the ".new" name with a bind
  // mount: the new program is written through it, the present one is moved
  // to ".old", and only then does the last rename fail (the name is busy).
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount((elsewhere / "pinned").c_str(), fresh.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(77);
    }
    auto r = replaceExecutable(exe, "new program");
    ::_exit(!r && r.error().text.starts_with(exe.string() + ": ") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace on this machine";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the replacement reported success or another error";
  EXPECT_EQ(test::contentOf(exe), "old program");
  EXPECT_FALSE(fs::exists(withSuffix(exe, ".old")));
  EXPECT_EQ(test::contentOf(elsewhere / "pinned"), "new program");  // it was written, then refused
}

}  // namespace
}  // namespace twk
