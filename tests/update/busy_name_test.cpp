// The last rename of a replacement fails after the present program was moved
// to ".old": the present program must come back. A child in a mount
// namespace of its own pins the ".new" name with a bind mount, which only
// Linux can do: the new program is written through it, the present one is
// moved to ".old", and only then does a rename fail (the name is busy).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "base/files.h"
#include "core/paths.h"
#include "platform/platform.h"
#include "support/env.h"
#include "update/layout.h"
#include "update/update_run.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

TEST(BusyName, AFailedFinalRenamePutsThePresentProgramBack) {
  struct Case {
    const char* what;
    // Replaces the program at the path with "new program"; true when it
    // failed with an error that names the program.
    std::function<bool(const fs::path& program)> replaceFails;
  };
  const std::vector<Case> cases = {
      {"the starter",
       [](const fs::path& program) {
         auto r = replaceStarter("new program");
         return !r && r.error().text.starts_with(utf8OfPath(program) + ": ");
       }},
      {"the lone executable",
       [](const fs::path& program) {
         auto r = replaceExecutable(program, "new program");
         return !r && r.error().text.starts_with(utf8OfPath(program) + ": ");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::DataRoot root;
    fs::path program = root.base() / platform::starterName;
    fs::path fresh = withSuffix(program, ".new");
    test::writeText(program, "old program");
    test::writeText(fresh, "");
    test::TempDir elsewhere;
    test::writeText(elsewhere / "pinned", "");

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount((elsewhere / "pinned").c_str(), fresh.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        ::_exit(77);
      }
      ::_exit(c.replaceFails(program) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace on this machine";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the replacement reported success or another error";
    EXPECT_EQ(test::contentOf(program), "old program");
    EXPECT_FALSE(fs::exists(withSuffix(program, ".old")));
    EXPECT_EQ(test::contentOf(elsewhere / "pinned"), "new program");  // it was written, then refused
  }
}

}  // namespace
}  // namespace twk
