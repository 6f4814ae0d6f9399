#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "base/files.h"
#include "base/sha256.h"
#include "profiles/package_download.h"
#include "profiles/package_install.h"
#include "support/env.h"
#include "support/folder_link.h"
#include "support/profile_world.h"
#include "support/system.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;

// Every file below dir with its content, paths relative and with "/".
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) out[it->path().lexically_relative(dir).generic_string()] = test::contentOf(it->path());
  }
  return out;
}

TEST(InstallPkg, Destinations) {
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::map<std::string, std::string> want;  // below the profile, after the install
  };
  const std::string pk = "BepInEx/plugins/o-p/";
  const Case cases[] = {
      {"top files: meta skipped, the rest into the plug-in folder",
       {{"manifest.json", "m"}, {"icon.png", "i"}, {"README.md", "r"}, {"CHANGELOG.md", "c"}, {"Foo.dll", "f"}},
       {{pk + "Foo.dll", "f"}}},
      {"read-me below a folder is kept", {{"plugins/README.md", "r"}}, {{pk + "README.md", "r"}}},
      {"backslashes", {{"plugins\\Sub\\Foo.dll", "f"}}, {{pk + "Sub/Foo.dll", "f"}}},
      {"./x.dll and a//x.dll", {{"./x.dll", "1"}, {"a//x.dll", "2"}}, {{pk + "x.dll", "1"}, {pk + "a/x.dll", "2"}}},
      {"prefixes without case", {{"Plugins/Foo.dll", "f"}, {"PATCHERS/Pre.dll", "p"}},
       {{pk + "Foo.dll", "f"}, {"BepInEx/patchers/o-p/Pre.dll", "p"}}},
      {"BepInEx/ prefix removed once", {{"BepInEx/plugins/Foo.dll", "f"}, {"BepInEx/config/o.cfg", "c"}},
       {{pk + "Foo.dll", "f"}, {"BepInEx/config/o.cfg", "c"}}},
      {"lower-case bepinex/ prefix kept", {{"bepinex/plugins/Foo.dll", "f"}}, {{pk + "bepinex/plugins/Foo.dll", "f"}}},
      {"leading slash", {{"/plugins/Foo.dll", "f"}}, {{pk + "Foo.dll", "f"}}},
      {"names keep their case", {{"plugins/MiXed/File.DLL", "f"}}, {{pk + "MiXed/File.DLL", "f"}}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::makeZip(dir / "p.zip", c.entries);
    ASSERT_TRUE(installPkg(dir / "p.zip", dir / "prof", "o-p")) << c.name;
    EXPECT_EQ(tree(dir / "prof"), c.want) << c.name;
  }
}

TEST(InstallPkg, OldFilesGoConfigsStay) {
  test::TempDir dir;
  const fs::path prof = dir / "prof";
  test::writeText(prof / "BepInEx/plugins/o-p/Old.dll", "old");
  test::writeText(prof / "BepInEx/patchers/o-p/OldPre.dll", "old");
  test::writeText(prof / "BepInEx/plugins/other-pkg/Keep.dll", "keep");
  test::writeText(prof / "BepInEx/config/foo.cfg", "mine");
  test::makeZip(dir / "p.zip", {{"config/foo.cfg", "theirs"}, {"config/new.cfg", "new"}, {"plugins/New.dll", "n"}});
  ASSERT_TRUE(installPkg(dir / "p.zip", prof, "o-p"));
  EXPECT_EQ(tree(prof), (std::map<std::string, std::string>{{"BepInEx/config/foo.cfg", "mine"},
                                                           {"BepInEx/config/new.cfg", "new"},
                                                           {"BepInEx/plugins/o-p/New.dll", "n"},
                                                           {"BepInEx/plugins/other-pkg/Keep.dll", "keep"}}));
}

// A plug-in folder that a member linked in (a mod's developer linking
// their build folder into the profile): the reinstall clears the package's
// folder but never empties the folder a link points to.
TEST(InstallPkg, LinkedFoldersAreNotEmptied) {
  struct Case {
    const char* what;
    std::string link;  // below the profile
  };
  const Case cases[] = {
      {"the package's own folder", "BepInEx/plugins/o-p"},
      {"a folder inside it", "BepInEx/plugins/o-p/Assets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path prof = dir / "prof", work = dir / "work" / "MyMod", link = prof / c.link;
    test::writeText(work / "MyMod.dll", "the developer's build");
    test::writeText(work / "sub" / "notes.txt", "the developer's notes");
    fs::create_directories(link.parent_path());
    test::FolderLink linked(work, link);
    if (!linked.made()) GTEST_SKIP() << linked.why();
    test::makeZip(dir / "p.zip", {{"plugins/New.dll", "n"}});
    ASSERT_TRUE(installPkg(dir / "p.zip", prof, "o-p"));
    EXPECT_EQ(test::contentOf(prof / "BepInEx/plugins/o-p/New.dll"), "n");
    EXPECT_EQ(test::contentOf(work / "MyMod.dll"), "the developer's build");
    EXPECT_EQ(test::contentOf(work / "sub" / "notes.txt"), "the developer's notes");
  }
}

TEST(InstallPack, TopFolderAndKeptConfig) {
  test::TempDir dir;
  const fs::path prof = dir / "prof";
  test::writeText(prof / "BepInEx/config/BepInEx.cfg", "mine");
  test::writeText(prof / "winhttp.dll", "older proxy");
  test::makeZip(dir / "pack.zip", {{"icon.png", "i"},
                                   {"manifest.json", "m"},
                                   {"README.md", "r"},
                                   {"X/winhttp.dll", "proxy"},
                                   {"X/doorstop_config.ini", "ini"},
                                   {"X/BepInEx/core/BepInEx.Preloader.dll", "pre"},
                                   {"X/BepInEx/config/BepInEx.cfg", "theirs"},
                                   {"X/unstripped_corlib/mscorlib.dll", "cor"},
                                   {"X/changelog.txt", "c"},
                                   {"Y/other.txt", "outside the top folder"}});
  ASSERT_TRUE(installPack(dir / "pack.zip", prof));
  EXPECT_EQ(tree(prof), (std::map<std::string, std::string>{{"BepInEx/config/BepInEx.cfg", "mine"},
                                                           {"BepInEx/core/BepInEx.Preloader.dll", "pre"},
                                                           {"doorstop_config.ini", "ini"},
                                                           {"unstripped_corlib/mscorlib.dll", "cor"},
                                                           {"winhttp.dll", "proxy"}}));
}

TEST(InstallPack, WithoutTopFolder) {
  test::TempDir dir;
  // The first name with "BepInEx/" at its start leaves the top empty; the
  // next one with a folder in front would set it, but here there is none.
  test::makeZip(dir / "pack.zip", {{"manifest.json", "m"},
                                   {"BepInEx/core/BepInEx.dll", "core"},
                                   {"winhttp.dll", "proxy"},
                                   {"Readme.txt", "r"}});
  ASSERT_TRUE(installPack(dir / "pack.zip", dir / "prof"));
  EXPECT_EQ(tree(dir / "prof"),
            (std::map<std::string, std::string>{{"BepInEx/core/BepInEx.dll", "core"}, {"winhttp.dll", "proxy"}}));
}

TEST(ZipWalk, RefusesUnsafeNamesAndDamage) {
  for (const std::string bad : {"a/../../x.dll", "..\\x.dll", "plugins/..", "C:/Windows/x.dll", "c:x.dll"}) {
    test::TempDir dir;
    test::makeZip(dir / "p.zip", {{"plugins/first.dll", "1"}, {bad, "x"}, {"plugins/last.dll", "3"}});
    auto r = installPkg(dir / "p.zip", dir / "prof", "o-p");
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, "Unsafe path in a mod – stopped") << bad;
    // What came before stays; nothing after it is written.
    EXPECT_EQ(tree(dir / "prof"), (std::map<std::string, std::string>{{"BepInEx/plugins/o-p/first.dll", "1"}})) << bad;
    EXPECT_FALSE(fs::exists(dir / "x.dll")) << bad;
  }

  test::TempDir dir;
  test::writeText(dir / "not.zip", "no archive");
  EXPECT_FALSE(installPkg(dir / "not.zip", dir / "prof", "o-p"));

  // The stored CRC-32 changed in both headers: the content no longer
  // matches it, and the entry is refused while it is copied.
  const std::string content = "plug-in bytes";
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : content) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  const std::string stored{static_cast<char>(crc), static_cast<char>(crc >> 8), static_cast<char>(crc >> 16),
                           static_cast<char>(crc >> 24)};
  std::string bytes = test::zipBytes({{"plugins/Foo.dll", content}});
  int replaced = 0;
  for (auto at = bytes.find(stored); at != std::string::npos; at = bytes.find(stored, at + 4), ++replaced) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  }
  ASSERT_EQ(replaced, 2);
  std::ofstream(dir / "bad.zip", std::ios::binary) << bytes;
  EXPECT_FALSE(installPkg(dir / "bad.zip", dir / "prof", "o-p"));
}

TEST(DownloadURL, BodySizeStatusAndProgress) {
  test::ProfileWorld w;
  std::string big(700 * 1024, 'z');
  w.server().get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Connection", "close");
    res.set_content(big, "application/octet-stream");
  });
  LPkg small = w.pkg("o", "p", "1", {{"a.dll", "a"}});
  const fs::path dst = w.data() / "dl" / "x.zip";

  std::vector<int64_t> seen;
  auto progress = [&](int64_t n) { seen.push_back(n); };
  ASSERT_TRUE(downloadURL(w.server().url() + "/big", dst, static_cast<int64_t>(big.size()), progress));
  EXPECT_EQ(test::contentOf(dst), big);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), static_cast<int64_t>(big.size()));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  auto sent = w.server().seen();
  EXPECT_EQ(sent.back().headers["User-Agent"], "Tidewick/0.14.0");
  EXPECT_FALSE(sent.back().hasHeader("Authorization"));

  // The wrong length removes the file; size 0 accepts any.
  auto r = downloadURL(small.url, dst, small.size + 1, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "arrived incomplete – please try again");
  EXPECT_FALSE(fs::exists(dst));
  EXPECT_TRUE(downloadURL(small.url, dst, 0, nullptr));

  r = downloadURL(w.server().url() + "/pkg/missing.zip", dst, 0, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download not possible (404 Not Found)");

  r = downloadURL("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/x.zip", dst, 0, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download stopped – internet working?");
}

TEST(DownloadTW, HashTestedExactly) {
  test::ProfileWorld w;
  LPkg p = w.glim("glim", "Harborcall", "1.0", {{"Harborcall.dll", "plug-in"}});
  const fs::path dst = w.data() / "dl" / "h.zip";
  ASSERT_TRUE(downloadTW(p.url, dst, p.sha));
  EXPECT_EQ(sha256Hex(test::contentOf(dst)), p.sha);
  EXPECT_TRUE(test::hasMode(dst, fs::perms(0600)));
  fs::remove(dst);

  std::string upper = p.sha;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& sha : {upper, std::string(64, '0')}) {
    auto r = downloadTW(p.url, dst, sha);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "A module arrived changed – please try again");
    EXPECT_FALSE(fs::exists(dst));
  }
  auto r = downloadTW("/api/launcher/plugin?id=gone", dst, p.sha);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "A mod is missing on the server right now – please try again later.");
}

}  // namespace
}  // namespace twk
