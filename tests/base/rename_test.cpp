#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "support/env.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace twk {
namespace {

namespace fs = std::filesystem;

// The system's own text for a name that is not there.
std::string notThere() {
#ifdef _WIN32
  return winError(ERROR_FILE_NOT_FOUND);
#else
  return sysError(ENOENT);
#endif
}

TEST(RenamePath, MovesFilesAndFoldersAndTellsAMissingSource) {
  struct Case {
    const char* what;
    const char* made;    // a file made with "moved" in it below the temp folder; "" for none
    const char* inWay;   // a file made with "in the way" in it; "" for none
    const char* from;    // what is renamed
    const char* to;      // its new name
    const char* moved;   // where the file made is then; "" when the rename fails
    ErrorKind kind;      // of the failure
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a file onto a free name", "a", "", "a", "b", "b", ErrorKind::plain},
           {"a file onto a file", "a", "b", "a", "b", "b", ErrorKind::plain},
           {"a folder onto a free name", "a/inner", "", "a", "b", "b/inner", ErrorKind::plain},
           {"a source that is not there", "", "b", "a", "b", "", ErrorKind::missing},
           {"into a folder that is not there", "a", "", "a", "no/b", "", ErrorKind::plain},
           {"a file onto a folder with content", "a", "b/keep", "a", "b", "", ErrorKind::plain},
       }) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    if (*c.made) test::writeText(dir / c.made, "moved");
    if (*c.inWay) test::writeText(dir / c.inWay, "in the way");

    auto r = renamePath(dir / c.from, dir / c.to);

    if (*c.moved) {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_FALSE(fs::exists(dir / c.from));
      EXPECT_EQ(test::contentOf(dir / c.moved), "moved");
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind) << r.error().text;
    // The text is the system's alone; the caller names the file.
    EXPECT_FALSE(r.error().text.empty());
    EXPECT_EQ(r.error().text.find(utf8OfPath(dir.path())), std::string::npos) << r.error().text;
    if (c.kind == ErrorKind::missing) {
      EXPECT_EQ(r.error().text, notThere());
    }
    if (*c.made) {
      EXPECT_EQ(test::contentOf(dir / c.made), "moved");
    }
    if (*c.inWay) {
      EXPECT_EQ(test::contentOf(dir / c.inWay), "in the way");
    }
  }
}

}  // namespace
}  // namespace twk
