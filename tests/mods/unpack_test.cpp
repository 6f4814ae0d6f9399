#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "base/files.h"
#include "base/sha256.h"
#include "mods/download.h"
#include "mods/installed.h"
#include "support/env.h"
#include "support/system.h"
#include "support/zip_fixture.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

using Entry = test::ZipEntry;
using test::makeZip;

class Unpack : public testing::Test {
 protected:
  fs::path zip(const std::vector<Entry>& entries) {
    fs::path p = tmp_ / ("a" + std::to_string(++zips_) + ".zip");
    makeZip(p, entries);
    return p;
  }
  std::vector<std::string> under(const fs::path& dir, const std::vector<std::string>& rel) {
    std::vector<std::string> out;
    // The launcher records paths in the system's own form.
    for (const auto& r : rel) out.push_back(utf8OfPath((dir / pathFromUtf8(r)).make_preferred()));
    return out;
  }
  bool storeEmpty() {
    fs::path store = root_.data() / "modbackup";
    return !fs::exists(store) || fs::is_empty(store);
  }

  test::DataRoot root_;
  test::TempDir tmp_;
  fs::path game_ = tmp_ / "game";
  int zips_ = 0;
};

TEST_F(Unpack, EntriesLandWhereTheirNamesSay) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    bool flat;
    std::vector<std::string> files;  // relative to the target, in archive order
  };
  const Case cases[] = {
      {"not flat keeps every level",
       {{"Pack/", ""}, {"Pack/a.txt", "a"}, {"Pack/sub/b.txt", "b"}, {"top.txt", "t"}},
       false,
       {"Pack/a.txt", "Pack/sub/b.txt", "top.txt"}},
      {"flat drops the first level and skips top-level files",
       {{"top.txt", "t"}, {"Pack/", ""}, {"Pack/a.txt", "a"}, {"Pack/sub/", ""}, {"Pack/sub/b.txt", "b"}},
       true,
       {"a.txt", "sub/b.txt"}},
      {"backslash names, flat", {{"Pack\\sub\\c.txt", "c"}}, true, {"sub/c.txt"}},
      {"backslash names, not flat", {{"Pack\\sub\\c.txt", "c"}}, false, {"Pack/sub/c.txt"}},
      {"only top-level files, flat", {{"a.txt", "a"}, {"b.txt", "b"}}, true, {}},
      {"dot steps that stay inside", {{"Pack/./x/../y.txt", "y"}}, false, {"Pack/y.txt"}},
      {"a step back inside the first folder, not flat", {{"Pack/../z.txt", "z"}}, false, {"z.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir target;
    Unpacked u = unpack(zip(c.entries), target.path(), c.flat, {});
    ASSERT_TRUE(u.err) << u.err.error().text;
    EXPECT_EQ(u.mod.files, under(target.path(), c.files));
    EXPECT_TRUE(u.mod.backup.empty());
    for (const auto& f : u.mod.files) {
      const std::string base = fs::path(f).filename().string();
      EXPECT_EQ(test::contentOf(f), base.substr(0, 1)) << f;
    }
  }
}

TEST_F(Unpack, EscapingNameStopsAndThePartialModIsRemovable) {
  struct Case {
    const char* name;  // the entry after "Pack/ok.txt"
    bool flat;
  };
  const Case cases[] = {
      {"../evil.txt", false},
      {"Pack/../../evil.txt", false},
      {"Pack\\..\\..\\evil.txt", false},
      {"a/b/../../../evil.txt", false},
      // Inside while the first folder is there, outside once it is dropped.
      {"Pack/../evil.txt", true},
      {"Pack/../../evil.txt", true},
      // Rooted names and drives would replace the target in a join.
      {"/evil.txt", false},
      {"\\evil.txt", false},
      {"Pack//evil.txt", true},
      {"Pack/\\evil.txt", true},
      {"C:/evil.txt", false},
      {"C:evil.txt", false},
      {"Pack/C:evil.txt", true},
      {"Pack/sub/D:/evil.txt", false},
  };
  test::writeText(game_ / "game.exe", "exe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = game_ / "Mods";
    Unpacked u = unpack(zip({{"Pack/ok.txt", "ok"}, {c.name, "x"}}), target, c.flat, {});
    ASSERT_FALSE(u.err);
    EXPECT_EQ(u.err.error().text, "Unsafe path in a mod – stopped");
    EXPECT_EQ(u.mod.files, under(target, {c.flat ? "ok.txt" : "Pack/ok.txt"}));
    EXPECT_FALSE(fs::exists(game_ / "evil.txt"));
    EXPECT_FALSE(fs::exists(tmp_ / "evil.txt"));
    EXPECT_FALSE(fs::exists("/evil.txt"));

    removeMod(u.mod);
    EXPECT_FALSE(fs::exists(target));  // made for the mod, now empty
    EXPECT_EQ(test::contentOf(game_ / "game.exe"), "exe");
  }
}

TEST_F(Unpack, ReplacedGameFileComesBackOnRemoval) {
  test::writeText(game_ / "data/game.cfg", "original");
  test::writeText(game_ / "game.exe", "exe");
  Unpacked u = unpack(zip({{"Pack/data/game.cfg", "modded"}, {"Pack/data/new/extra.txt", "e"}}), game_, true, {});
  ASSERT_TRUE(u.err) << u.err.error().text;
  EXPECT_EQ(u.mod.files, under(game_, {"data/game.cfg", "data/new/extra.txt"}));
  EXPECT_EQ(u.mod.backup, under(game_, {"data/game.cfg"}));
  EXPECT_EQ(test::contentOf(game_ / "data/game.cfg"), "modded");
  fs::path store = backupPath((game_ / "data/game.cfg").make_preferred());
  EXPECT_EQ(test::contentOf(store), "original");
  EXPECT_TRUE(test::hasMode(root_.data() / "modbackup", fs::perms(0700)));

  removeMod(u.mod);
  EXPECT_EQ(test::contentOf(game_ / "data/game.cfg"), "original");
  EXPECT_FALSE(fs::exists(game_ / "data/new"));  // made by the mod, now empty
  EXPECT_FALSE(fs::exists(store));
  EXPECT_TRUE(storeEmpty());
  EXPECT_EQ(test::contentOf(game_ / "game.exe"), "exe");
}

// A player's file deeper than Windows' plain paths reach (260 characters)
// is backed up and put back like any other: what is there is examined by
// the file helpers, which reach it, never taken for missing.
TEST_F(Unpack, PlayersFileBeyondThePlainPathLengthComesBack) {
  std::string rel = "Pack/deep";
  for (int i = 0; i < 26; ++i) rel += "/folder" + std::to_string(100 + i);
  rel += "/player.cfg";
  const fs::path file = (game_ / pathFromUtf8(rel.substr(5))).make_preferred();
  ASSERT_GT(utf8OfPath(file).size(), 300u);
  ASSERT_TRUE(makeDirs(file.parent_path(), fs::perms(0755)));
  ASSERT_TRUE(writeFileMode(file, "original", fs::perms(0644)));

  Unpacked u = unpack(zip({{rel, "modded"}}), game_, true, {});
  ASSERT_TRUE(u.err) << u.err.error().text;
  EXPECT_EQ(u.mod.backup, std::vector<std::string>{utf8OfPath(file)});
  EXPECT_EQ(readFile(file).value_or("<missing>"), "modded");
  ASSERT_TRUE(removeMod(u.mod));
  EXPECT_EQ(readFile(file).value_or("<missing>"), "original");
  EXPECT_TRUE(storeEmpty());
}

TEST_F(Unpack, SamePathTwiceIsBackedUpOnce) {
  test::writeText(game_ / "x.cfg", "original");
  Unpacked u = unpack(zip({{"Pack/x.cfg", "one"}, {"Pack\\x.cfg", "two"}}), game_, true, {});
  ASSERT_TRUE(u.err) << u.err.error().text;
  EXPECT_EQ(u.mod.files, under(game_, {"x.cfg", "x.cfg"}));
  EXPECT_EQ(u.mod.backup, under(game_, {"x.cfg"}));
  EXPECT_EQ(test::contentOf(game_ / "x.cfg"), "two");
  EXPECT_EQ(test::contentOf(backupPath(game_ / "x.cfg")), "original");

  removeMod(u.mod);
  EXPECT_EQ(test::contentOf(game_ / "x.cfg"), "original");
  EXPECT_TRUE(storeEmpty());

  // With nothing there before, the second entry must not back up the mod's
  // own first copy: removing the mod leaves nothing behind.
  Unpacked fresh = unpack(zip({{"Pack/new.cfg", "one"}, {"Pack\\new.cfg", "two"}}), game_, true, {});
  ASSERT_TRUE(fresh.err) << fresh.err.error().text;
  EXPECT_TRUE(fresh.mod.backup.empty());
  removeMod(fresh.mod);
  EXPECT_FALSE(fs::exists(game_ / "new.cfg"));
  EXPECT_TRUE(storeEmpty());
}

// Names outside ASCII, as players' folders and mods have them, pass whole
// through the unpack, the record, the backup and the way back.
TEST_F(Unpack, NamesOutsideAsciiThroughUnpackRecordAndBackup) {
  const fs::path target = game_ / pathFromUtf8("Spiele ä") / pathFromUtf8("日本");
  const fs::path original = target / pathFromUtf8("Über") / pathFromUtf8("ö.cfg");
  test::writeText(original, "the player's");
  Unpacked u = unpack(zip({{"Pack/Über/ö.cfg", "modded"}, {"Pack/Über/ä.txt", "ä"}}), target, true, {});
  ASSERT_TRUE(u.err) << u.err.error().text;
  EXPECT_EQ(u.mod.files, under(target, {"Über/ö.cfg", "Über/ä.txt"}));
  EXPECT_EQ(u.mod.backup, under(target, {"Über/ö.cfg"}));
  EXPECT_EQ(test::contentOf(target / pathFromUtf8("Über") / pathFromUtf8("ä.txt")), "ä");
  EXPECT_EQ(test::contentOf(backupPath(original)), "the player's");

  u.mod.key = std::string(32, 'a');
  u.mod.folder = "Pack";
  ASSERT_TRUE(saveInstalled("https://glim.example", "4000", {u.mod}));
  const auto back = loadInstalled("4000");
  ASSERT_EQ(back.mods.size(), 1u);
  EXPECT_EQ(back.mods[0].files, u.mod.files);
  EXPECT_EQ(back.mods[0].backup, u.mod.backup);

  ASSERT_TRUE(removeMod(back.mods[0]));
  EXPECT_EQ(test::contentOf(original), "the player's");
  EXPECT_FALSE(fs::exists(target / pathFromUtf8("Über") / pathFromUtf8("ä.txt")));
  EXPECT_TRUE(storeEmpty());
}

TEST_F(Unpack, KeptModsFileIsOverwrittenWithoutBackup) {
  fs::path mods = game_ / "Mods";
  test::writeText(mods / "Shared/Shared.xml", "kept mod's");
  test::writeText(mods / "Shared/keep.txt", "kept mod's other file");
  installed kept{"me", "4000", {{"k", "Kept", {utf8OfPath((mods / "shared/SHARED.xml").make_preferred()),
                                          utf8OfPath((mods / "Shared/keep.txt").make_preferred())}, {}}}};

  Unpacked u = unpack(zip({{"Shared/Shared.xml", "new"}}), mods, false, kept);
  ASSERT_TRUE(u.err) << u.err.error().text;
  EXPECT_TRUE(u.mod.backup.empty());
  EXPECT_EQ(test::contentOf(mods / "Shared/Shared.xml"), "new");
  EXPECT_TRUE(storeEmpty());

  removeMod(u.mod);
  EXPECT_FALSE(fs::exists(mods / "Shared/Shared.xml"));
  EXPECT_EQ(test::contentOf(mods / "Shared/keep.txt"), "kept mod's other file");
}

TEST_F(Unpack, UnreadableArchiveFailsWithNothingWritten) {
  test::writeText(tmp_ / "bad.zip", "not a zip at all");
  for (const fs::path& p : {tmp_ / "bad.zip", tmp_ / "missing.zip"}) {
    Unpacked u = unpack(p, game_, false, {});
    ASSERT_FALSE(u.err);
    EXPECT_NE(u.err.error().text.find(p.string()), std::string::npos) << u.err.error().text;
    EXPECT_TRUE(u.mod.files.empty());
  }
  EXPECT_FALSE(fs::exists(game_));
}

TEST_F(Unpack, BackupNames) {
  const fs::path store = root_.data() / "modbackup";
  // First 24 hex digits of SHA-256 of the lower-case path, then the base name.
  EXPECT_EQ(backupPath("/games/x/file.txt"), store / "f89ee28abb626790b534b842-file.txt");
  EXPECT_EQ(backupPath("/Games/X/File.txt"), store / "f89ee28abb626790b534b842-File.txt");
  EXPECT_EQ(backupPath(pathFromUtf8("/Spiele/Über/A.txt")), store / "e2c979088db715563feae76c-A.txt");
}

// Versions before the case folding named a backup by a narrower rule
// (capitals of the Latin, Greek and Cyrillic alphabets lowered, "İ" read as
// "ı"); a backup they made under that name is still put back.
TEST_F(Unpack, BackupUnderItsEarlierNameIsPutBack) {
  const fs::path path = game_ / pathFromUtf8("\uFF2Dods") / pathFromUtf8("İ.cfg");  // "Ｍods/İ.cfg"
  test::writeText(path, "the mod's");
  std::string earlier;
  for (char c : utf8OfPath(path)) earlier += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  earlier.replace(earlier.rfind("İ"), std::string("İ").size(), "ı");
  const fs::path stored = root_.data() / "modbackup" / pathFromUtf8(sha256Hex(earlier).substr(0, 24) + "-İ.cfg");
  ASSERT_NE(stored, backupPath(path));
  test::writeText(stored, "the player's");

  instMod mod{std::string(32, 'a'), "A", {utf8OfPath(path)}, {utf8OfPath(path)}};
  EXPECT_TRUE(removeMod(mod));
  EXPECT_EQ(test::contentOf(path), "the player's");
  EXPECT_TRUE(storeEmpty());
}

TEST_F(Unpack, RemoveFilesTakesOnlyFoldersThatBecameEmpty) {
  test::writeText(game_ / "Mods/A/deep/one.txt", "1");
  test::writeText(game_ / "Mods/B/two.txt", "2");
  test::writeText(game_ / "Mods/B/stays.txt", "s");
  fs::create_directories(game_ / "Mods/Empty");  // not an ancestor of a removed file
  removeFiles(under(game_, {"Mods/A/deep/one.txt", "Mods/B/two.txt", "Mods/missing.txt"}));
  EXPECT_FALSE(fs::exists(game_ / "Mods/A"));
  EXPECT_EQ(test::contentOf(game_ / "Mods/B/stays.txt"), "s");
  EXPECT_TRUE(fs::exists(game_ / "Mods/Empty"));
}

TEST_F(Unpack, CopyFileCreatesAndTruncates) {
  test::writeText(tmp_ / "src", "short");
  test::writeText(tmp_ / "dst", "a much longer old content");
  ASSERT_TRUE(copyFile(tmp_ / "src", tmp_ / "dst"));
  EXPECT_EQ(test::contentOf(tmp_ / "dst"), "short");
  ASSERT_TRUE(copyFile(tmp_ / "src", tmp_ / "new"));
  EXPECT_EQ(test::contentOf(tmp_ / "new"), "short");
  auto missing = copyFile(tmp_ / "none", tmp_ / "x");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text.find("none"), std::string::npos);
}

}  // namespace
}  // namespace twk
