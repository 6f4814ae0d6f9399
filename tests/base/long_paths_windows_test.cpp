// Paths longer than the 260 characters of Windows' plain form, as a mod deep
// in a game folder has them: the file helpers hand the system the long form
// ("\\?\"), which needs no policy of the machine, and name the path as it
// was in every text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "base/zip_open.h"
#include "support/env.h"
#include "support/zip_fixture.h"

namespace twk {
namespace {

std::wstring repeat(const std::wstring& part, int times) {
  std::wstring out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

TEST(LongPaths, TheSystemGetsTheLongFormOnlyWhereThePlainOneEnds) {
  const std::wstring here = fs::current_path().native();
  // 24 times 10 characters after "C:\" is 243 characters.
  const std::wstring deep = repeat(L"d12345678\\", 24);
  struct Case {
    std::wstring path;
    std::wstring want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {L"C:\\short\\file.dll", L"C:\\short\\file.dll"},
           // The plain form takes 247 characters, a folder in it its 8.3 name more.
           {L"C:\\" + deep + L"abcd", L"C:\\" + deep + L"abcd"},
           {L"C:\\" + deep + L"abcde", L"\\\\?\\C:\\" + deep + L"abcde"},
           {L"C:/" + repeat(L"d12345678/", 30) + L"./x/../file.dll",
            L"\\\\?\\C:\\" + repeat(L"d12345678\\", 30) + L"file.dll"},
           {L"\\\\server\\share\\" + repeat(L"d12345678\\", 30) + L"file.dll",
            L"\\\\?\\UNC\\server\\share\\" + repeat(L"d12345678\\", 30) + L"file.dll"},
           {L"\\\\?\\C:\\" + repeat(L"d12345678\\", 30) + L"file.dll",
            L"\\\\?\\C:\\" + repeat(L"d12345678\\", 30) + L"file.dll"},
           {repeat(L"d12345678\\", 30) + L"file.dll",
            L"\\\\?\\" + here + L"\\" + repeat(L"d12345678\\", 30) + L"file.dll"},
       }) {
    EXPECT_EQ(systemPath(fs::path(c.path)), c.want) << c.path.size() << " characters";
  }
}

TEST(LongPaths, FileHelpersWorkBeyondThePlainFormAndNameThePathAsItWas) {
  test::TempDir dir;
  fs::path deep = dir.path();
  while (deep.native().size() < 300) deep /= pathFromUtf8("Ordner mit Länge " + std::string(40, 'x'));
  const fs::path file = deep / "mod.dll";

  ASSERT_TRUE(makeDirs(deep, fs::perms(0755)));
  EXPECT_TRUE(fs::is_directory(deep));
  ASSERT_TRUE(writeFileMode(file, "plain", fs::perms(0644)));
  EXPECT_EQ(readFile(file).value_or("?"), "plain");
  ASSERT_TRUE(writeFileAtomic(deep / "record.json", "{}"));
  EXPECT_EQ(readFile(deep / "record.json").value_or("?"), "{}");
  ASSERT_TRUE(appendFile(deep / "log.txt", "one\n"));
  ASSERT_TRUE(appendFile(deep / "log.txt", "two\n"));
  EXPECT_EQ(readFile(deep / "log.txt").value_or("?"), "one\ntwo\n");
  ASSERT_TRUE(copyFile(file, deep / "copy.dll"));
  EXPECT_EQ(readFile(deep / "copy.dll").value_or("?"), "plain");
  ASSERT_TRUE(renamePath(deep / "copy.dll", deep / "moved.dll"));
  EXPECT_EQ(readFile(deep / "moved.dll").value_or("?"), "plain");
  ASSERT_TRUE(makeDirs(deep / "sub", fs::perms(0755)));
  ASSERT_TRUE(renamePath(deep / "sub", deep / "sub2"));
  EXPECT_TRUE(fs::is_directory(deep / "sub2"));

  test::makeZip(deep / "pack.zip", {{"a.txt", "in the zip"}});
  EXPECT_TRUE(openZip(deep / "pack.zip"));

  // A file where a folder is wanted: the error names the path as it was.
  auto r = makeDirs(file / "inner", fs::perms(0755));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with(utf8OfPath(file))) << r.error().text;
  EXPECT_EQ(r.error().text.find("\\\\?\\"), std::string::npos) << r.error().text;
  auto missing = readFile(deep / "none.txt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with(utf8OfPath(deep / "none.txt"))) << missing.error().text;
}

}  // namespace
}  // namespace twk
