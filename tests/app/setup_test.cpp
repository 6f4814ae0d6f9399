// Setup mode, run as the installer runs it: the real program with a
// temporary data root.
#include <gtest/gtest.h>

#include <fstream>

#include "base/files.h"
#include "platform/platform.h"
#include "support/env.h"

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

}  // namespace
}  // namespace twk

namespace twk {
namespace {

TEST(SetupMode, LangWithoutSetupStartsNormally) {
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
