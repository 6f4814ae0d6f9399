// Setup mode, run as the installer runs it: the real program with a
// temporary data root.
#include <gtest/gtest.h>

#include <fstream>

#include "base/files.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/system.h"

namespace twk {
namespace {

struct Run {
  int exitCode;
  std::string output;
  bool hasSettings;
  std::string settings;
  bool touchedWindow;
};

Run runSetup(const std::vector<std::string>& args, const std::string& existing = "") {
  test::TempDir base;
  if (!existing.empty()) {
    std::filesystem::create_directories(base / "data");
    EXPECT_TRUE(writeFileAtomic(base / "data" / "settings.json", existing));
  }
  platform::ProgramRun run{{TWK_APP_BIN}, {}, {{"TWK_BASE", base.path().string()}, {"DISPLAY", ":no-display"}}};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  auto out = platform::runCaptured(run);
  auto text = readFile(base / "data" / "settings.json");
  return {out.exitCode, out.output, bool(text), text.value_or(""),
          std::filesystem::exists(base / "data" / "webview") || std::filesystem::exists(base / "data" / "logs")};
}

TEST(SetupMode, OptionPairsAndEnding) {
  struct Case {
    std::vector<std::string> args;
    const char* storedLang;  // nullptr: nothing stored
  } cases[] = {
      {{"--setup", "--lang", "de"}, "de"},
      {{"--setup", "--lang", "en"}, "en"},
      {{"--setup", "--lang", "fr"}, nullptr},
      {{"--setup", "--lang"}, nullptr},
      {{"--setup", "x", "--lang", "de"}, "de"},
      {{"--setup", "--from", "--lang", "de"}, nullptr},  // --from takes "--lang" as its value
      {{"--setup", "--from", "/no/such/file", "--lang", "en"}, "en"},
      {{"--setup"}, nullptr},
  };
  for (const auto& c : cases) {
    auto r = runSetup(c.args);
    std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(r.exitCode, 0) << label;
    EXPECT_FALSE(r.touchedWindow) << label;
    ASSERT_EQ(r.hasSettings, c.storedLang != nullptr) << label;
    if (c.storedLang) {
      EXPECT_NE(r.settings.find(std::string("\"lang\": \"") + c.storedLang + "\""), std::string::npos) << label;
    }
  }
}

TEST(SetupMode, LanguageChangesNothingElse) {
  auto r = runSetup({"--setup", "--lang", "en"},
                    R"({"lang":"de","fontScale":130,"contrast":true,"lessMotion":true,"bigButtons":false,)"
                    R"("seen":"0.12.0","gameDirs":{"892970":"/games/valheim"}})");
  EXPECT_EQ(r.settings, R"({
  "lang": "en",
  "fontScale": 130,
  "contrast": true,
  "lessMotion": true,
  "bigButtons": false,
  "autostart": false,
  "seen": "0.12.0",
  "gameDirs": {
    "892970": "/games/valheim"
  }
})");
}

// The installer runs the installed program with the setup file it came in,
// which carries the community's address at its end. Both land under the
// data root of the program's place: its own folder, or the folder above
// App/<version>/ in the installed layout. Folder and file names outside
// ASCII reach the program whole, through its arguments and its own path.
TEST(SetupMode, StoresUnderTheDataRootOfTheProgramsPlace) {
  namespace fs = std::filesystem;
  test::TempDir t;
  const fs::path setupFile = t / pathFromUtf8("Tidewick Setup ä 日本.exe");
  {
    std::ofstream(setupFile, std::ios::binary) << std::string(1000, 'x')
                                               << "#TWKCONF#{\"server\":\"https://glim.example/\"}#END#";
  }
  struct Case {
    const char* where;
    const char* exeDir;
    const char* root;
  } cases[] = {
      {"the program beside its data", "Spiele ä/Tidewick", "Spiele ä/Tidewick"},
      {"the installed layout", "Spiele ä/Tidewick/App/0.14.0", "Spiele ä/Tidewick"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const fs::path exe = t / pathFromUtf8(c.exeDir) / platform::appExeName;
    fs::create_directories(exe.parent_path());
    fs::copy_file(pathFromUtf8(TWK_APP_BIN), exe);
    auto out = platform::runCaptured(
        {{utf8OfPath(exe), "--setup", "--lang", "en", "--from", utf8OfPath(setupFile)}, {}, {{"DISPLAY", ":no-display"}}});
    EXPECT_EQ(out.exitCode, 0) << out.output;
    const fs::path data = t / pathFromUtf8(c.root) / "data";
    EXPECT_NE(readFile(data / "settings.json").value_or("").find("\"lang\": \"en\""), std::string::npos);
    EXPECT_EQ(readFile(data / "server.json").value_or(""), R"({"server":"https://glim.example"})");
    EXPECT_FALSE(fs::exists(data / "webview")) << "setup mode opens no window";
    if (std::string(c.exeDir) != c.root) {
      EXPECT_FALSE(fs::exists(exe.parent_path() / "data"));
    }
    fs::remove_all(t / pathFromUtf8("Spiele ä"));
  }
}

}  // namespace
}  // namespace twk

namespace twk {
namespace {

TEST(SetupMode, LangWithoutSetupStartsNormally) {
  TWK_LINUX_ONLY("without a display the message box goes to standard error (Windows shows the box: tests/platform_windows/)");
  // Without a display the window cannot open; the start got that far when
  // the web view's folder exists, and nothing was stored.
  auto r = runSetup({"--lang", "de"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.touchedWindow);
  EXPECT_FALSE(r.hasSettings);
  EXPECT_NE(r.output.find("Tidewick: WebView2 could not be started (Microsoft Edge WebView2 Runtime missing?)."),
            std::string::npos)
      << r.output;
}

TEST(StartUp, UnwritableDataFolderIsReportedInTheUsersLanguage) {
  TWK_LINUX_ONLY("without a display the message box goes to standard error (Windows shows the box: tests/platform_windows/)");
  test::TempDir base;
  { std::ofstream(base / "data") << "a file, not a folder"; }
  platform::ProgramRun run{{TWK_APP_BIN},
                           {},
                           {{"TWK_BASE", base.path().string()}, {"DISPLAY", ":no-display"}, {"LANGUAGE", "de_DE"}}};
  auto out = platform::runCaptured(run);
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_NE(out.output.find("Tidewick: Neben der EXE kann nicht geschrieben werden (Ordner „data“):\r\n\r\n"),
            std::string::npos)
      << out.output;
}

}  // namespace
}  // namespace twk
