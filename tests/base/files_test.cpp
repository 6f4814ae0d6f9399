#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/files.h"
#include "support/temp_dir.h"

namespace twk {
namespace {

mode_t modeOf(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(WriteFileAtomic, WritesPrivateFileAndReplacesOldOne) {
  test::TempDir dir;
  auto file = dir / "record.json";
  ASSERT_TRUE(writeFileAtomic(file, "first"));
  fs::permissions(file, fs::perms(0644));
  // A stale .tmp of a crashed run with loose permissions must not leak them.
  { std::ofstream(dir / "record.json.tmp") << "junk"; }
  fs::permissions(dir / "record.json.tmp", fs::perms(0666));

  ASSERT_TRUE(writeFileAtomic(file, "second"));
  EXPECT_EQ(*readFile(file), "second");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_FALSE(fs::exists(dir / "record.json.tmp"));
}

TEST(WriteFileAtomic, FailedRenameLeavesTmpAndReportsPath) {
  test::TempDir dir;
  auto target = dir / "busy";
  fs::create_directories(target / "inside");  // a non-empty folder cannot be renamed onto
  auto r = writeFileAtomic(target, "bytes");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find(target.string()), std::string::npos);
  EXPECT_EQ(*readFile(dir / "busy.tmp"), "bytes");
}

TEST(WriteFileAtomic, MissingFolderFails) {
  test::TempDir dir;
  EXPECT_FALSE(writeFileAtomic(dir / "no" / "such" / "file", "x"));
}

TEST(MakeDirs, CreatesParentsWithModeAndRefusesFile) {
  test::TempDir dir;
  auto deep = dir / "a" / "b" / "c";
  ASSERT_TRUE(makeDirs(deep, fs::perms(0700)));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(modeOf(dir / "a"), 0700u);
  ASSERT_TRUE(makeDirs(deep, fs::perms(0700)));  // again: nothing to do
  { std::ofstream(dir / "file") << "x"; }
  EXPECT_FALSE(makeDirs(dir / "file" / "sub", fs::perms(0700)));
}

}  // namespace
}  // namespace twk
