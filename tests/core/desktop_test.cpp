/*
 * Checks how the program hands things to the desktop: which links it may open, which executable
 * the session should start, how it runs the opener, and how text reaches the clipboard. The link
 * and autostart checks are table-driven calls without a desktop. The opener tests put a script
 * named xdg-open first in PATH and read what it logged. The clipboard tests need a display and are
 * skipped without one, because the test thread itself has to run the GTK loop.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <future>
#include <thread>

#include "app/app.h"
#include "base/files.h"
#include "core/desktop.h"
#include "core/i18n.h"
#include "platform/platform.h"
#include "support/env.h"

namespace twk {
namespace {

TEST(LinkWhitelist, OnlySteamActionsAndTheInvite) {
  const std::string long200(200, 'a');
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"steam://run/892970", true},
      {"steam://connect/203.0.113.7:2457", true},
      {"steam://install/251570", true},
      {"steam://connect/host.example:2457/pass%20word+x_y-z", true},
      {"steam://rungameid/892970", false},
      {"steam://open/friends", false},
      {"steam://run/", false},
      {"steam://run/" + long200, true},
      {"steam://run/" + long200 + "a", false},
      {"steam://run/892970?x=1", false},
      {"steam://run/892970#top", false},
      {"steam://run/89 2970", false},
      {"http://discord.gg/abc", false},
      {"https://discord.gg/glimmerholm", true},
      {"https://discord.gg/ab", true},
      {"https://discord.gg/a", false},
      {"https://discord.gg/" + std::string(33, 'a'), false},
      {"https://discord.gg/abc?x=1", false},
      {"https://discord.gg.evil.example/abc", false},
      {"https://evil.example/discord.gg/abc", false},
      {" steam://run/892970", false},
      {"steam://run/892970\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(linkAllowed(c.url), c.allowed) << c.url;
}

// A join link from the server carries the server's password as written, so
// any visible character may follow the scheme; nothing but Steam, no blank
// and no control character.
TEST(SteamJoinLink, SchemeRuleAndVisibleCharacters) {
  const std::string long200(200, 'a');
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"steam://connect/203.0.113.7:2456", true},
      {"steam://connect/203.0.113.7:2456/pa!ss#wo=rd&x", true},
      {"steam://run/1;ls", true},
      {"steam://connect/h:1/\"'`$()<>{}[]|~^?@*,", true},
      {"steam://" + long200, true},
      {"steam://" + long200 + "a", false},
      {"steam://", false},
      {"steam://connect/a b", false},
      {"steam://connect/a\tb", false},
      {"steam://connect/a\nb", false},
      {"steam://connect/a\x7f", false},
      {"steam://connect/gr\xc3\xbc\xc3\x9f", false},
      {"STEAM://connect/a", false},
      {" steam://connect/a", false},
      {"https://evil.example/x", false},
      {"file:///etc/passwd", false},
      {"--help", false},
  };
  for (const auto& c : cases) EXPECT_EQ(steamLink(c.url), c.allowed) << c.url;
}

// In the installed layout the session starts the starter, which outlives
// the version folders; a lone executable starts itself.
TEST(AutostartTarget, StarterInTheInstalledLayout) {
  test::TempDir root;
  // Writes a program file in the given folder and returns its path, so that the lookup works on
  // files that exist.
  auto exeIn = [&](const std::string& folder) {
    auto exe = root / folder / "tidewick-app";
    test::writeText(exe, "program");
    return exe;
  };
  // The starter lies in the root, beside the App folder. It is there for every case of the table,
  // so only the folder names decide those results.
  test::writeText(root / "tidewick", "starter");
  struct Case {
    std::filesystem::path exe;
    std::filesystem::path want;
  } cases[] = {
      {exeIn("App/0.14.0"), root / "tidewick"},
      {exeIn("app/0.14.0"), root / "tidewick"},
      {exeIn("App"), root / "App" / "tidewick-app"},  // only the parent of the version folder counts
      {exeIn("Apps/0.14.0"), root / "Apps" / "0.14.0" / "tidewick-app"},
      {exeIn("lone"), root / "lone" / "tidewick-app"},
  };
  for (const auto& c : cases) EXPECT_EQ(autostartTarget(c.exe), c.want) << c.exe;

  // Without the starter beside App it is no installed layout.
  test::TempDir bare;
  auto exe = bare / "App" / "0.14.0" / "tidewick-app";
  test::writeText(exe, "program");
  EXPECT_EQ(autostartTarget(exe), exe);
}

class OpenLinks : public testing::Test {
 protected:
  // bin_ is declared before path_, so its folder exists when the new PATH is built. Coming first,
  // the script there hides a real xdg-open, while sh, dirname and sleep are still found in the
  // rest of PATH.
  OpenLinks() : path_("PATH", (bin_.path().string() + ":" + std::getenv("PATH"))) {}
  void opener(const std::string& body) { test::writeScript(bin_ / "xdg-open", body); }
  // A missing log reads as "", so an opener that was not called gives an empty result.
  std::string logged() { return readFile(bin_ / "log").value_or(""); }

  test::DataRoot root_;
  test::TempDir bin_;
  test::ScopedEnv path_;
  App app_;
};

TEST_F(OpenLinks, AllowedLinkGoesToTheOpenerAsOneArgument) {
  // printf repeats its format for each argument, so the single "|" at the end proves one argument;
  // a link split in two would log two of them.
  opener("printf '%s|' \"$@\" > \"$(dirname \"$0\")/log\"");
  ASSERT_TRUE(app_.open("steam://connect/1.2.3.4:2457"));
  EXPECT_EQ(logged(), "steam://connect/1.2.3.4:2457|");
}

TEST_F(OpenLinks, RefusedLinkNeverReachesTheOpener) {
  opener("echo called > \"$(dirname \"$0\")/log\"");
  auto r = app_.open("https://example.com/$(touch x)");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "This link is not opened");
  EXPECT_EQ(logged(), "");
  settings s = getSettings();
  s.lang = "de";
  (void)saveSettings(s, SaveFrom::page);
  EXPECT_EQ(app_.open("http://x").error().text, "Dieser Link wird nicht geöffnet");
}

// xdg-open hands its output to the browser or Steam it starts; the call
// answers when xdg-open has ended, not when the program it started does.
TEST_F(OpenLinks, AnswersWhenTheOpenerEndsNotWhatItStarted) {
  // The background sleep inherits the script's output and holds it open for 60 seconds. A reader
  // that waits for the end of that output would miss the 20-second limit below.
  opener("d=$(dirname \"$0\"); sleep 60 & echo $! > \"$d/child\"; echo opening; exit 0");
  auto done = std::async(std::launch::async, [] { return openURL("steam://run/892970"); });
  bool answered = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // The stand-in's child must not outlive the test, whatever happened.
  auto child = readFile(bin_ / "child");
  ASSERT_TRUE(child);
  pid_t pid = std::stoi(*child);
  // This has to come before the check of answered. If openURL were still waiting, ending the child
  // releases it, and the future's destructor, which waits for the task, would not hang until the
  // sleep is over.
  EXPECT_EQ(::kill(pid, SIGKILL), 0) << "the child was still running";
  ASSERT_TRUE(answered) << "openURL waited for the opener's child";
  EXPECT_TRUE(done.get());
}

TEST(RunCaptured, ExitCodeAndBothOutputs) {
  // Both streams arrive in one string, in the order they were written.
  auto r = platform::runCaptured({{"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, {}});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.output, "out\nerr\n");
  // A program that cannot be started gives -1, and the output names it, so callers get a reason
  // without a second error channel.
  auto missing = platform::runCaptured({{"/nonexistent/program"}, {}, {}});
  EXPECT_EQ(missing.exitCode, -1);
  EXPECT_NE(missing.output.find("/nonexistent/program"), std::string::npos) << missing.output;
}

// A non-zero exit code of the opener counts as failure even though it was found and started.
TEST_F(OpenLinks, OpenerFailureNamesTheLink) {
  opener("exit 4");
  auto r = openURL("steam://run/892970");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Could not be opened: steam://run/892970");
}

// The clipboard lives on the window thread: the test plays that thread with
// a GTK loop while a task writes, then reads the text back.
class Clipboard : public testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }

  Result<void> writeFromTask(const std::string& text) {
    // Calling get() straight away would block the thread whose loop the write depends on. The loop
    // instead waits 5 ms at a time and runs one non-blocking GTK iteration in between, until the
    // task is ready.
    auto done = std::async(std::launch::async, [&] { return clipboardWrite(text); });
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    return done.get();
  }

  std::string read() {
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string s = t ? t : "<none>";
    g_free(t);
    return s;
  }

  test::DataRoot root_;
};

TEST_F(Clipboard, WritesUnicodeAndEmptyText) {
  ASSERT_TRUE(writeFromTask("connect 203.0.113.7:2457 – Grüße"));
  EXPECT_EQ(read(), "connect 203.0.113.7:2457 – Grüße");
  ASSERT_TRUE(writeFromTask(""));
  EXPECT_EQ(read(), "");
}

TEST_F(Clipboard, RefusesTextWithNul) {
  ASSERT_TRUE(writeFromTask("kept"));
  // The length 3 keeps the NUL inside the string. Refusing it must happen before the clipboard is
  // touched, so "kept" is still there afterwards.
  auto r = writeFromTask(std::string("a\0b", 3));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "invalid argument");
  EXPECT_EQ(read(), "kept");
}

}  // namespace
}  // namespace twk
