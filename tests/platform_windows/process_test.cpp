// Program starts: captured output and exit code, the working folder, the
// merged environment, window flags, failures, and a captured run that does
// not wait for the programs its child leaves running.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "base/utf8.h"
#include "test_support.h"

namespace twk::test {
namespace {

platform::ProgramRun echoRun(const fs::path& out, std::map<std::string, std::string> env = {}) {
  env["TWK_ECHO_OUT"] = textOf(out);
  return {{textOf(echoExe())}, {}, std::move(env)};
}

TEST(RunCaptured, CollectsOutputAndErrorAndTheExitCode) {
  TempDir dir;
  auto r = platform::runCaptured(echoRun(dir.path / "rec", {{"TWK_ECHO_SAY", "grüße 日本"}, {"TWK_ECHO_EXIT", "7"}}));
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_NE(r.output.find("out:grüße 日本\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("err:grüße 日本\n"), std::string::npos) << r.output;
}

// More than the pipe holds: the output is read while the child writes it.
TEST(RunCaptured, CollectsMoreOutputThanThePipeHolds) {
  TempDir dir;
  std::string line(200, 'x');
  auto r = platform::runCaptured(echoRun(dir.path / "rec", {{"TWK_ECHO_SAY", line}, {"TWK_ECHO_REPEAT", "2000"}}));
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output.size(), 2000 * 2 * (line.size() + 5));
}

TEST(RunCaptured, RunsHiddenInTheWorkingFolder) {
  TempDir dir;
  fs::path work = dir.path / pathOf("Arbeit & Spiel ä 日本");
  fs::create_directories(work);
  auto run = echoRun(dir.path / "rec");
  run.workDir = work;
  ASSERT_EQ(platform::runCaptured(run).exitCode, 0);
  auto rec = readRecord(dir.path / "rec");
  ASSERT_TRUE(rec);
  EXPECT_TRUE(fs::equivalent(pathOf(rec->cwd), work)) << rec->cwd;
  EXPECT_EQ(rec->show, "0");  // SW_HIDE
}

TEST(StartProgram, StartsWithoutWindowFlagsAndDoesNotWait) {
  TempDir dir;
  auto run = echoRun(dir.path / "rec", {{"TWK_ECHO_SLEEP_MS", "500"}});
  run.argv.push_back("-silent");
  ASSERT_TRUE(platform::startProgram(run));
  ASSERT_TRUE(waitForFile(dir.path / "rec"));
  auto rec = readRecord(dir.path / "rec");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->show, "-");
  EXPECT_EQ(rec->args, std::vector<std::string>{"-silent"});
}

// The run's variables are added to the inherited ones and replace those of
// the same name, compared without regard to case as Windows does.
TEST(ProgramEnvironment, AddsAndOverridesInheritedVariables) {
  struct Row {
    std::optional<std::string> inherited;
    std::map<std::string, std::string> env;
    std::string seen;
  };
  const std::vector<Row> rows = {
      {"alt", {}, "alt"},
      {std::nullopt, {}, "-"},
      {"alt", {{"TWK_ECHO_VAR", "neu ä 日本"}}, "neu ä 日本"},
      {"alt", {{"twk_echo_var", "klein"}}, "klein"},
      {std::nullopt, {{"TWK_ECHO_VAR", ""}}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seen);
    TempDir dir;
    ScopedEnv inherited("TWK_ECHO_VAR", row.inherited);
    auto run = echoRun(dir.path / "rec", row.env);
    ASSERT_EQ(platform::runCaptured(run).exitCode, 0);
    auto rec = readRecord(dir.path / "rec");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->var, row.seen);
  }
}

TEST(ProgramStart, FailuresNameTheProgram) {
  const std::vector<std::vector<std::string>> rows = {
      {"twk-no-such-program"},
      {"C:\\no such folder\\x.exe", "a"},
      {"C:\\odd\"name.exe"},
  };
  for (const auto& argv : rows) {
    SCOPED_TRACE(argv[0]);
    auto r = platform::runCaptured({argv, {}, {}});
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.output.rfind(argv[0] + ": ", 0), 0u) << r.output;
    auto started = platform::startProgram({argv, {}, {}});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text.rfind(argv[0] + ": ", 0), 0u) << started.error().text;
  }
}

// The child starts a program that keeps the output pipe open for seconds
// after the child has ended: the captured run answers when the child ends.
TEST(RunCaptured, DoesNotWaitForWhatTheChildLeavesRunning) {
  TempDir dir;
  fs::path late = dir.path / "rec.late";
  auto r = platform::runCaptured(echoRun(dir.path / "rec", {{"TWK_ECHO_LINGER", "8000"}, {"TWK_ECHO_SAY", "bye"}}));
  bool lingering = !fs::exists(late);
  // Whatever happened, the lingering copy must be over before the folder goes.
  bool ended = waitForFile(late);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("out:bye"), std::string::npos) << r.output;
  EXPECT_TRUE(lingering) << "the run waited for the program its child left running";
  EXPECT_TRUE(ended);
}

// PATH comes before the system's own search, so a program on PATH wins
// over one of the same name in the system folder.
TEST(ProgramStart, FindsABareNameOnPathFirst) {
  TempDir dir;
  fs::path bin = dir.path / "bin";
  copyEcho(bin, "hostname.exe");
  ScopedEnv path("PATH", textOf(bin) + ";" + std::getenv("PATH"));
  ScopedEnv out("TWK_ECHO_OUT", textOf(dir.path / "rec"));
  ASSERT_EQ(platform::runCaptured({{"hostname", "x"}, {}, {}}).exitCode, 0);
  auto rec = readRecord(dir.path / "rec");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->args, std::vector<std::string>{"x"});
}

// hostname.exe may write the name in capitals (Wine's does); the script
// names the host as the system has it in TWK_EXPECT_HOST.
TEST(System, HostNameIsTheComputersName) {
  auto r = platform::runCaptured({{"hostname"}, {}, {}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string reported = r.output.substr(0, r.output.find_first_of("\r\n"));
  std::string name = platform::hostName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(CompareStringOrdinal(twk::widen(name).c_str(), -1, twk::widen(reported).c_str(), -1,
                                 TRUE),
            CSTR_EQUAL)
      << name << " / " << reported;
  if (const char* host = std::getenv("TWK_EXPECT_HOST")) {
    EXPECT_EQ(name, host);
  }
}

TEST(System, ExePathIsThisProgram) {
  fs::path exe = platform::exePath();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.filename(), "platform_windows_tests.exe");
  EXPECT_TRUE(fs::is_regular_file(exe));
}

// German exactly when the display language is: the script runs this once
// with a German and once with an English locale and says which it set.
TEST(System, UiLanguageFollowsTheDisplayLanguage) {
  const char* expect = std::getenv("TWK_EXPECT_GERMAN");
  if (!expect) GTEST_SKIP() << "TWK_EXPECT_GERMAN names the language the run was started with";
  EXPECT_EQ(platform::uiLanguageIsGerman(), std::string(expect) == "1");
}

}  // namespace
}  // namespace twk::test
