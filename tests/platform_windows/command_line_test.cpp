// The Windows command line: arguments quoted so that they split back into
// exactly the strings that were meant, checked against the system's own
// splitter and against a real child program.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "platform/windows/command_line.h"
#include "base/utf8.h"
#include "test_support.h"

namespace twk::test {
namespace {

using twk::narrow;
using twk::widen;

struct Quoting {
  std::string arg;
  std::string quoted;
};

// R"(...)" keeps the backslashes as they are written on a command line.
const std::vector<Quoting> quotingTable = {
    {"plain", "plain"},
    {"", R"("")"},
    {"two words", R"("two words")"},
    {"tab\there", "\"tab\there\""},
    {"line\nbreak", "\"line\nbreak\""},
    {R"(say "hi")", R"("say \"hi\"")"},
    {R"(")", R"("\"")"},
    {R"(C:\dir\file.txt)", R"(C:\dir\file.txt)"},
    {R"(\\server\share\)", R"(\\server\share\)"},
    {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
    {R"(C:\with blank\\)", R"("C:\with blank\\\\")"},
    {R"(a\"b)", R"("a\\\"b")"},
    {R"(a\\"b)", R"("a\\\\\"b")"},
    {R"(\")", R"("\\\"")"},
    {R"(a\b c)", R"("a\b c")"},
    {"Grüße", "Grüße"},
    {"日本 語", "\"日本 語\""},
    {"🎮", "🎮"},
    {R"(-UserDataFolder=C:\Spiele\7 Tage\)", R"("-UserDataFolder=C:\Spiele\7 Tage\\")"},
};

std::vector<std::wstring> splitBySystem(const std::wstring& line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
  std::vector<std::wstring> out;
  for (int i = 0; argv && i < argc; ++i) out.emplace_back(argv[i]);
  if (argv) LocalFree(argv);
  return out;
}

TEST(CommandLine, QuotesEachArgumentByTheWindowsRules) {
  for (const auto& row : quotingTable) {
    SCOPED_TRACE(row.arg);
    EXPECT_EQ(narrow(platform::win::quoteArgument(widen(row.arg))), row.quoted);
    auto line = platform::win::commandLine({L"C:\\Program Files\\Tidewick\\x.exe", widen(row.arg)});
    ASSERT_TRUE(line);
    auto split = splitBySystem(*line);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], L"C:\\Program Files\\Tidewick\\x.exe");
    EXPECT_EQ(narrow(split[1]), row.arg);
  }
}

TEST(CommandLine, RefusesWhatNoCommandLineCanCarry) {
  EXPECT_FALSE(platform::win::commandLine({}));
  EXPECT_FALSE(platform::win::commandLine({L""}));
  EXPECT_FALSE(platform::win::commandLine({L"C:\\odd\"name.exe"}));
  EXPECT_FALSE(platform::win::commandLine({L"x.exe", std::wstring(L"a\0b", 3)}));
  EXPECT_EQ(*platform::win::commandLine({L"tasklist", L"/NH"}), L"tasklist /NH");
}

// The whole table in one start of a child that lies in a folder with blanks
// and non-ASCII letters: what it receives is what was meant.
TEST(CommandLine, ChildReceivesEveryArgumentAsMeant) {
  TempDir dir;
  fs::path child = copyEcho(dir.path / pathOf("Programme ä"), "echo 日本.exe");
  fs::path out = dir.path / "record";
  platform::ProgramRun run;
  run.argv = {textOf(child)};
  for (const auto& row : quotingTable) run.argv.push_back(row.arg);
  run.env = {{"TWK_ECHO_OUT", textOf(out)}};
  auto r = platform::runCaptured(run);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto rec = readRecord(out);
  ASSERT_TRUE(rec);
  ASSERT_EQ(rec->args.size(), quotingTable.size());
  for (size_t i = 0; i < quotingTable.size(); ++i) EXPECT_EQ(rec->args[i], quotingTable[i].arg) << "row " << i;
}

}  // namespace
}  // namespace twk::test
