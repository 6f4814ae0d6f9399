// What only Windows does to files: another program's open handle keeps a
// file from being replaced or written.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/files.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace twk {
namespace {

// Holds the file open as an editor or a running game does: others may read
// it, but neither write it nor delete or rename it.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& p)
      : h_(CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr)) {}
  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  void release() {
    if (ok()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

TEST(FilesWindows, FileHeldOpenIsNamedInUseAndNothingIsLost) {
  test::TempDir dir;
  const fs::path file = dir / pathFromUtf8("Einstellungen ä.json");
  ASSERT_TRUE(writeFileAtomic(file, "old"));
  const std::string inUse = winError(ERROR_SHARING_VIOLATION);
  {
    HeldOpen held(file);
    ASSERT_TRUE(held.ok());
    auto replaced = writeFileAtomic(file, "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().text, utf8OfPath(file) + ": " + inUse);
    // The old file is whole, and nothing of the failed write is left beside.
    EXPECT_EQ(readFile(file).value_or(""), "old");
    EXPECT_EQ(test::namesIn(dir.path()), (std::set<std::string>{utf8OfPath(file.filename())}));

    auto inPlace = writeFileMode(file, "new", fs::perms(0644));
    ASSERT_FALSE(inPlace);
    EXPECT_EQ(inPlace.error().text, utf8OfPath(file) + ": " + inUse);
    EXPECT_EQ(readFile(file).value_or(""), "old");
  }
  // Closed by the other program, the file takes the next write.
  ASSERT_TRUE(writeFileAtomic(file, "new"));
  EXPECT_EQ(readFile(file).value_or(""), "new");
  EXPECT_EQ(test::namesIn(dir.path()), (std::set<std::string>{utf8OfPath(file.filename())}));
}

TEST(FilesWindows, SystemTextsAreUtf8WithoutLineEnd) {
  for (unsigned long code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    std::string text = winError(code);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), ' ');
  }
  EXPECT_EQ(winError(0xDEADBEEF).find("Windows error"), 0u);
}

}  // namespace
}  // namespace twk
