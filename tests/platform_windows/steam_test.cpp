// Steam's registry values and the "is Steam running" check through a
// stand-in tasklist (Wine's own is a stub).
#include <gtest/gtest.h>

#include "test_support.h"

namespace twk::test {
namespace {

constexpr const char* userKey = "HKCU\\Software\\Valve\\Steam";
constexpr const char* machineKey = "HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam";

struct RegValue {
  std::string key, name, type, data;
};

// Both keys go first, so a row starts from nothing but its own values. The results of the deletes
// are ignored because reg.exe fails when a key is not there, and /f keeps it from asking for
// confirmation. A failed ASSERT_EQ leaves this helper only; the calling test goes on.
void setSteamKeys(const std::vector<RegValue>& values) {
  reg({"delete", userKey, "/f"});
  reg({"delete", machineKey, "/f"});
  for (const auto& v : values) {
    auto r = reg({"add", v.key, "/v", v.name, "/t", v.type, "/d", v.data, "/f"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
}

TEST(SteamValues, ReadFromTheRegistryWithBackslashes) {
  struct Row {
    std::vector<RegValue> values;
    platform::SteamValues expect;
  };
  // Forward slashes are expected back as backslashes: c:/steam/steam.exe becomes
  // c:\steam\steam.exe. A value that is missing or empty is expected as an empty string, while the
  // others are still read.
  const std::vector<Row> rows = {
      {{}, {"", "", ""}},
      {{{userKey, "SteamExe", "REG_SZ", "c:/steam/steam.exe"}, {userKey, "SteamPath", "REG_SZ", "c:/steam"}},
       {"c:\\steam\\steam.exe", "c:\\steam", ""}},
      {{{machineKey, "InstallPath", "REG_SZ", "D:\\Spiele\\Steam"}}, {"", "", "D:\\Spiele\\Steam"}},
      {{{userKey, "SteamExe", "REG_SZ", ""}, {userKey, "SteamPath", "REG_SZ", "C:/Programme/Stéam 日本"}},
       {"", "C:\\Programme\\Stéam 日本", ""}},
      // A value of another type is no path.
      {{{userKey, "SteamExe", "REG_DWORD", "1"}, {machineKey, "InstallPath", "REG_SZ", "E:/S"}},
       {"", "", "E:\\S"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.values.size());
    setSteamKeys(row.values);
    auto v = platform::steamValues();
    EXPECT_EQ(v.exe, row.expect.exe);
    EXPECT_EQ(v.path, row.expect.path);
    EXPECT_EQ(v.installPath, row.expect.installPath);
  }
  setSteamKeys({});
}

TEST(SteamRunning, AsksTasklistForSteamsImage) {
  TempDir dir;
  copyEcho(dir.path / "bin", "tasklist.exe");
  ScopedEnv path("PATH", textOf(dir.path / "bin") + ";" + std::getenv("PATH"));
  ScopedEnv out("TWK_ECHO_OUT", textOf(dir.path / "rec"));
  struct Row {
    std::string name, output, exitCode;
    bool running;
  };
  // The name may come with or without .exe and in any case, and the image is found in the output
  // without regard to case. Exit code 1 means not running, even though that row's output names
  // steam.exe.
  const std::vector<Row> rows = {
      {"steam", "steam.exe                     4242 Console                    1    81.512 K", "0", true},
      {"steam", "Steam.exe                     4242 Console                    1    81.512 K", "0", true},
      {"Steam.EXE", "STEAM.EXE 4242", "0", true},
      {"steam", "INFO: No tasks are running which match the specified criteria.", "0", false},
      {"steam", "steam.exe 4242", "1", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.output);
    ScopedEnv say("TWK_ECHO_SAY", row.output);
    ScopedEnv code("TWK_ECHO_EXIT", row.exitCode);
    EXPECT_EQ(platform::processRunning(row.name), row.running);
    auto rec = readRecord(dir.path / "rec");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->args, (std::vector<std::string>{"/FI", "IMAGENAME eq steam.exe", "/NH"}));
    EXPECT_EQ(rec->show, "0");  // hidden
    // Without this, a later row in which the child never ran would read the record of the row
    // before and pass.
    fs::remove(dir.path / "rec");
  }
}

}  // namespace
}  // namespace twk::test
