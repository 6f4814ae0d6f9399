#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "base/files.h"
#include "base/zip_open.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace twk {
namespace {

// Windows keeps no permission bits; the mode checks hold where they exist.
#ifdef _WIN32
constexpr bool systemHasModes = false;
constexpr bool renameMayBeRefused = true;
#else
constexpr bool systemHasModes = true;
constexpr bool renameMayBeRefused = false;
#endif

unsigned modeOf(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::mask); }

// The staging files left beside path.
std::vector<fs::path> stagedBeside(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(path.parent_path())) {
    if (stagedTarget(utf8OfPath(e.path().filename())) == utf8OfPath(path.filename())) out.push_back(e.path());
  }
  return out;
}

TEST(WriteFileAtomic, WritesPrivateFileAndReplacesOldOne) {
  test::TempDir dir;
  auto file = dir / "record.json";
  ASSERT_TRUE(writeFileAtomic(file, "first"));
  fs::permissions(file, fs::perms(0644));
  ASSERT_TRUE(writeFileAtomic(file, "second"));
  EXPECT_EQ(*readFile(file), "second");
  if (systemHasModes) {
    EXPECT_EQ(modeOf(file), 0600u);
  }
  EXPECT_TRUE(stagedBeside(file).empty());
}

TEST(WriteFileAtomic, FailedRenameReportsPathAndLeavesNothingBeside) {
  test::TempDir dir;
  auto target = dir / "busy";
  fs::create_directories(target / "inside");  // a non-empty folder cannot be renamed onto
  auto r = writeFileAtomic(target, "bytes");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find(utf8OfPath(target)), std::string::npos);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_TRUE(stagedBeside(target).empty());
}

// Saves of one file from many tasks at once: each stages in a file of its
// own, so the file holds one of them whole and nothing is left beside it.
// On Linux every one succeeds; Windows refuses a rename onto a file that
// another rename is replacing at that moment (callers serialise the saves
// of a record), and such a refusal names the file.
TEST(WriteFileAtomic, ConcurrentWritesOfOneFileAllSucceed) {
  test::TempDir dir;
  auto file = dir / "settings.json";
  constexpr int tasks = 8, each = 25;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < tasks; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        auto r = writeFileAtomic(file, std::string(4096, static_cast<char>('a' + t)));
        if (!r && (!renameMayBeRefused || r.error().text.rfind(utf8OfPath(file) + ": ", 0) != 0)) ++failed;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0) << "of " << tasks * each;
  const std::string last = readFile(file).value_or("");
  ASSERT_EQ(last.size(), 4096u);
  EXPECT_EQ(last, std::string(4096, last[0]));
  EXPECT_TRUE(stagedBeside(file).empty());
}

TEST(PathKind, WhatIsThereAndItsRemoval) {
  test::TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "file", "x"));
  fs::create_directories(dir / "folder" / "inside");
  struct Case {
    fs::path path;
    PathKind kind;
  };
  const Case cases[] = {
      {dir / "file", PathKind::file},
      {dir / "folder", PathKind::folder},
      {dir / "missing", PathKind::none},
      {dir / "missing" / "below", PathKind::none},
      {dir / "file" / "below", PathKind::none},  // a file where a folder would be
  };
  for (const auto& c : cases) {
    auto kind = pathKind(c.path);
    ASSERT_TRUE(kind) << kind.error().text;
    EXPECT_EQ(*kind, c.kind) << utf8OfPath(c.path);
  }
  EXPECT_EQ(removeFile(dir / "missing").value_or(true), false);
  EXPECT_FALSE(removeFile(dir / "folder"));  // not empty
  EXPECT_EQ(removeFile(dir / "folder" / "inside").value_or(false), true);
  EXPECT_EQ(removeFile(dir / "file").value_or(false), true);
  EXPECT_EQ(pathKind(dir / "file").value_or(PathKind::file), PathKind::none);
}

TEST(Staging, NamesAndLeftoversOfOneFile) {
  const std::pair<const char*, std::optional<std::string>> names[] = {
      {"record.json.0123456789abcdef.tmp", "record.json"},
      {"record.json.tmp", "record.json"},  // the staging name of earlier versions
      {"x.remove.fedcba9876543210.tmp", "x.remove"},
      {"record.json.0123456789ABCDEF.tmp", "record.json.0123456789ABCDEF"},
      {"record.json.0123456789abcde.tmp", "record.json.0123456789abcde"},
      {"record.json", std::nullopt},
      {"record.tmp.json", std::nullopt},
      {".tmp", std::nullopt},
  };
  for (const auto& [name, target] : names) EXPECT_EQ(stagedTarget(name), target) << name;

  test::TempDir dir;
  for (const char* n : {"record.json.0123456789abcdef.tmp", "record.json.tmp", "record.json",
                        "other.json.0123456789abcdef.tmp", "record.json.bak"}) {
    std::ofstream(dir / n) << "x";
  }
  dropStaging(dir / "record.json");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(utf8OfPath(e.path().filename()));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other.json.0123456789abcdef.tmp", "record.json", "record.json.bak"}));
}

TEST(WriteFileAtomic, MissingFolderFails) {
  test::TempDir dir;
  EXPECT_FALSE(writeFileAtomic(dir / "no" / "such" / "file", "x"));
}

TEST(MakeDirs, CreatesParentsWithModeAndRefusesFile) {
  test::TempDir dir;
  auto deep = dir / "a" / "b" / "c";
  auto made = makeDirs(deep, fs::perms(0700));
  ASSERT_TRUE(made) << made.error().text;
  EXPECT_TRUE(fs::is_directory(deep));
  if (systemHasModes) {
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
  }
  ASSERT_TRUE(makeDirs(deep, fs::perms(0700)));  // again: nothing to do
  { std::ofstream(dir / "file") << "x"; }
  EXPECT_FALSE(makeDirs(dir / "file" / "sub", fs::perms(0700)));
}

TEST(AppendFile, CreatesPrivateFileAndKeepsEntriesInOrder) {
  test::TempDir dir;
  auto log = dir / "crash.txt";
  ASSERT_TRUE(appendFile(log, "one\r\n"));
  ASSERT_TRUE(appendFile(log, "two\r\n"));
  EXPECT_EQ(*readFile(log), "one\r\ntwo\r\n");
  if (systemHasModes) {
    EXPECT_EQ(modeOf(log), 0600u);
  }
  auto r = appendFile(dir / "missing" / "crash.txt", "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find(utf8OfPath(dir / "missing" / "crash.txt")), std::string::npos);
}

// Names as players and mods write them. Each must reach the disk as the
// same characters: compared with the path that std::filesystem itself
// makes of UTF-8 (char8_t) text, and read back as the same UTF-8.
const std::vector<std::tuple<std::string, std::u8string>> names{
    {"Spielstände", u8"Spielstände"}, {"日本", u8"日本"}, {"Ölfässer ä.cfg", u8"Ölfässer ä.cfg"}, {"plain", u8"plain"}};

TEST(Utf8Paths, ConvertBothWaysAsTheSystemNamesThem) {
  for (const auto& [text, u8] : names) {
    fs::path p = pathFromUtf8(text);
    EXPECT_EQ(p.native(), fs::path(u8).native()) << text;
    EXPECT_EQ(utf8OfPath(p), text);
    EXPECT_EQ(utf8OfPath(fs::path(u8) / fs::path(u8)), text + static_cast<char>(fs::path::preferred_separator) + text);
  }
  EXPECT_TRUE(pathFromUtf8("").empty());
  EXPECT_EQ(utf8OfPath(fs::path()), "");
}

TEST(Utf8Paths, FileHelpersKeepNonAsciiNames) {
  test::TempDir dir;
  for (const auto& [text, u8] : names) {
    const fs::path folder = dir / pathFromUtf8(text) / pathFromUtf8("ä");
    auto made = makeDirs(folder, fs::perms(0700));
    ASSERT_TRUE(made) << made.error().text;
    const fs::path file = folder / pathFromUtf8(text + ".json");
    ASSERT_TRUE(writeFileAtomic(file, text)) << text;
    ASSERT_TRUE(writeFileAtomic(file, "again " + text)) << text;  // replacing an existing file
    EXPECT_EQ(readFile(file).value_or(""), "again " + text);
    const fs::path copy = folder / pathFromUtf8("日本 copy");
    ASSERT_TRUE(copyFile(file, copy)) << text;
    EXPECT_EQ(readFile(copy).value_or(""), "again " + text);
    ASSERT_TRUE(writeFileMode(folder / pathFromUtf8("モード"), "m", fs::perms(0644)));
    ASSERT_TRUE(appendFile(folder / pathFromUtf8("Protokoll ü.txt"), text));
    File f = openFile(folder / pathFromUtf8("öffnen"), "wb");
    ASSERT_TRUE(f) << text;
    ASSERT_TRUE(closeSynced(std::move(f), folder / pathFromUtf8("öffnen")));

    // What the system lists is exactly what was asked for.
    std::vector<std::string> listed;
    for (const auto& e : fs::directory_iterator(folder)) listed.push_back(utf8OfPath(e.path().filename()));
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected{text + ".json", "öffnen", "Protokoll ü.txt", "モード", "日本 copy"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << text;
    EXPECT_TRUE(fs::is_directory(dir / fs::path(u8) / fs::path(u8"ä"))) << text;
  }
}

TEST(Utf8Paths, ErrorsNameTheFileInUtf8) {
  test::TempDir dir;
  const fs::path missing = dir / pathFromUtf8("fehlt ä") / pathFromUtf8("日本.json");
  for (const auto& err : {readFile(missing).error(), writeFileAtomic(missing, "x").error(),
                          copyFile(missing, dir / "x").error()}) {
    EXPECT_NE(err.text.find("fehlt ä"), std::string::npos) << err.text;
    EXPECT_NE(err.text.find("日本"), std::string::npos) << err.text;
  }
}

TEST(OpenZip, OpensArchiveUnderNonAsciiPathAndNamesFailures) {
  test::TempDir dir;
  const fs::path folder = dir / pathFromUtf8("Mods ä 日本");
  ASSERT_TRUE(makeDirs(folder, fs::perms(0700)));
  const fs::path archive = folder / pathFromUtf8("Pack ö.zip");
  test::makeZip(archive, {{"Pack/ä.txt", "inside"}});
  auto za = openZip(archive);
  ASSERT_TRUE(za) << za.error().text;
  EXPECT_EQ(zip_get_num_entries(za->get(), 0), 1);
  EXPECT_STREQ(zip_get_name(za->get(), 0, ZIP_FL_ENC_GUESS), "Pack/ä.txt");

  auto gone = openZip(folder / pathFromUtf8("fehlt ü.zip"));
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().text.find(utf8OfPath(folder / pathFromUtf8("fehlt ü.zip"))), std::string::npos);
  ASSERT_TRUE(writeFileAtomic(folder / pathFromUtf8("kaputt.zip"), "not a zip"));
  EXPECT_FALSE(openZip(folder / pathFromUtf8("kaputt.zip")));
}

}  // namespace
}  // namespace twk
