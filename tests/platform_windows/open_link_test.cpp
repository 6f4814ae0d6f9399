// Links go to the handler the system has for their scheme; here a stand-in
// registered for a test scheme under HKCR (Wine 8 ignores handlers under
// HKCU\Software\Classes).
#include <gtest/gtest.h>

#include "test_support.h"

namespace twk::test {
namespace {

constexpr const char* scheme = "twktestlink";

TEST(OpenLink, HandsTheLinkToTheSchemesHandler) {
  TempDir dir;
  fs::path handler = copyEcho(dir.path / pathOf("Öffner 日本"), "handler ä.exe");
  std::string key = std::string("HKCR\\") + scheme;
  ASSERT_EQ(reg({"add", key, "/ve", "/t", "REG_SZ", "/d", "URL:Tidewick test", "/f"}).exitCode, 0);
  ASSERT_EQ(reg({"add", key, "/v", "URL Protocol", "/t", "REG_SZ", "/d", "", "/f"}).exitCode, 0);
  std::string command = "\"";
  command += textOf(handler);
  command += "\" \"%1\"";
  auto added = reg({"add", key + "\\shell\\open\\command", "/ve", "/t", "REG_SZ", "/d", command, "/f"});
  ASSERT_EQ(added.exitCode, 0) << added.output;
  ScopedEnv out("TWK_ECHO_OUT", textOf(dir.path / "rec"));

  std::string link = std::string(scheme) + "://connect/10.0.0.5:2456/geheim";
  auto opened = platform::openLink(link);
  EXPECT_TRUE(opened) << opened.error().text;
  ASSERT_TRUE(waitForFile(dir.path / "rec"));
  auto rec = readRecord(dir.path / "rec");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->args, std::vector<std::string>{link});
  reg({"delete", key, "/f"});
}

TEST(OpenLink, ASchemeWithoutHandlerFails) {
  auto opened = platform::openLink("twknohandler://x");
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().text.empty());
}

}  // namespace
}  // namespace twk::test
