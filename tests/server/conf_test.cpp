#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "app/app.h"
#include "base/files.h"
#include "build_config.h"
#include "core/i18n.h"
#include "platform/platform.h"
#include "server/api.h"
#include "server/conf.h"
#include "net/http_client.h"
#include "support/env.h"
#include "support/loopback_server.h"
#include "support/system.h"

namespace twk {
namespace {

const std::string invalidText = std::string("Invalid address – e.g. ") + TWK_EXAMPLE_SERVER;
const std::string httpsText = "Please use https://";

TEST(ValidServer, AddressRules) {
  test::DataRoot root;  // English messages, whatever an earlier test left
  struct Case {
    const char* address;
    std::string error;  // "" = accepted
  } cases[] = {
      {"https://glimmerholm.example", ""},
      {"HTTPS://glimmerholm.example/base#top", ""},
      {"https://[2001:db8::1]:8443", ""},
      {"http://localhost:8080", ""},
      {"http://127.0.0.1", ""},
      {"http://10.20.30.40:81", ""},
      {"http://192.168.1.5", ""},
      {"http://172.16.0.1", ""},
      {"http://172.31.255.1", ""},
      {"http://172.32.0.1", httpsText},
      {"http://172.15.0.1", httpsText},
      {"http://[::1]:8080", httpsText},
      {"http://LOCALHOST:8080", httpsText},
      {"http://glimmerholm.example", httpsText},
      {"https://glimmerholm.example/?a=1", invalidText},
      {"https://user@glimmerholm.example", invalidText},
      {"https://user:pw@glimmerholm.example", invalidText},
      {"ftp://glimmerholm.example", invalidText},
      {"glimmerholm.example", invalidText},
      {"https://", invalidText},
      // Empty query and user parts count like filled ones.
      {"https://glimmerholm.example/?", invalidText},
      {"https://glimmerholm.example?", invalidText},
      {"https://@glimmerholm.example", invalidText},
      {"https://:@glimmerholm.example", invalidText},
      {"https://glimmerholm.example/base#part?x", ""},
      // The host as written, not as the parser normalises it.
      {"https:///glimmerholm.example", invalidText},
      {"https://:8443/x", invalidText},
      {"http://2130706433", httpsText},
      {"http://0x7f.0.0.1", httpsText},
      {"http://0177.0.0.1", httpsText},
      {"http://%6cocalhost", httpsText},
      {"http://127.1:8080", ""},
      {"https://glimmer holm.example", invalidText},
      {"", invalidText},
  };
  for (const auto& c : cases) {
    auto r = validServer(c.address);
    EXPECT_EQ(r ? "" : r.error().text, c.error) << c.address;
  }
}

TEST(PrivateHost, AsWrittenWithoutLookUp) {
  // The last one was found by the fuzz target (fuzz/corpus/server_address/
  // percent_byte_172): a byte that is not UTF-8 after the beginning.
  for (const char* h : {"localhost", "127.0.0.1", "127.9.9.9", "10.0.0.1", "192.168.0.1", "172.16.0.1", "172.20.1.1",
                        "172.31.x\xbby."})
    EXPECT_TRUE(privateHost(h)) << h;
  for (const char* h : {"LOCALHOST", "::1", "172.32.0.1", "172.1.0.1", "192.169.0.1", "localhost.example", "11.0.0.1"})
    EXPECT_FALSE(privateHost(h)) << h;
}

TEST(SetServer, TrimsStoresCompactAndKeepsTheSessionOfTheSameServer) {
  test::DataRoot root;
  loadConf();
  ASSERT_TRUE(setServer("https://glimmerholm.example/base"));
  std::string token(64, 't');
  ASSERT_TRUE(setToken(token));
  ASSERT_TRUE(setServer("  https://glimmerholm.example/base///  "));
  EXPECT_EQ(server(), "https://glimmerholm.example/base");
  EXPECT_EQ(*readFile(root.data() / "server.json"), R"({"server":"https://glimmerholm.example/base"})");
  EXPECT_EQ(currentToken(), token);
  EXPECT_TRUE(std::filesystem::exists(root.data() / "session.bin"));

  auto bad = setServer("http://example.com");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, httpsText);
  EXPECT_EQ(server(), "https://glimmerholm.example/base");

  settings s = getSettings();
  s.lang = "de";
  (void)saveSettings(s, SaveFrom::page);
  EXPECT_EQ(setServer("nope").error().text, std::string("Ungültige Adresse – z. B. ") + TWK_EXAMPLE_SERVER);
  EXPECT_EQ(setServer("http://example.com").error().text, "Bitte https:// verwenden");
}

// A member signed in to one community who is given another's address (the
// other community's installer run over the same folder, or "Change server"
// on the offline screen): the token goes nowhere but to the server that
// gave it.
TEST(SetServer, AnotherServerNeverSeesTheSession) {
  struct Way {
    const char* name;
    std::function<void(const test::DataRoot&, const std::string&)> change;
  };
  const Way ways[] = {
      {"the page's call", [](const test::DataRoot&, const std::string& url) { ASSERT_TRUE(setServer(url)); }},
      {"the other installer's setup run",
       [](const test::DataRoot& root, const std::string& url) {
         const auto setup = root.base() / "Tidewick-Setup.exe";
         std::ofstream(setup, std::ios::binary) << std::string(700, 'x') << "#TWKCONF#{\"server\":\"" << url
                                                << "\"}#END#";
         auto run = platform::runCaptured(
             {{TWK_APP_BIN, "--setup", "--from", utf8OfPath(setup)}, {}, {{"TWK_BASE", utf8OfPath(root.base())}}});
         ASSERT_EQ(run.exitCode, 0);
         loadConf();  // the launcher's next start
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    test::DataRoot root;
    test::LoopbackServer a, b;
    for (auto* srv : {&a, &b}) {
      srv->get("/api/launcher/me", [](auto&, auto& res) { res.set_content("{}", "application/json"); });
      srv->start();
    }
    loadConf();
    ASSERT_TRUE(setServer(a.url()));
    const std::string token(64, 'A');
    ASSERT_TRUE(setToken(token));
    ASSERT_TRUE(apiWith(httpCli(), "GET", "/api/launcher/me", std::nullopt, Decode::json));
    ASSERT_EQ(a.seen().at(0).headers["Authorization"], "Bearer " + token);

    way.change(root, b.url());
    EXPECT_EQ(server(), b.url());
    EXPECT_EQ(currentToken(), "");
    EXPECT_FALSE(std::filesystem::exists(root.data() / "session.bin"));
    (void)apiWith(httpCli(), "GET", "/api/launcher/me", std::nullopt, Decode::json);
    for (const auto& req : b.seen()) EXPECT_FALSE(req.hasHeader("Authorization")) << req.target;
  }
}

TEST(LoadConf, StoredAddressAndSessionSurviveARestart) {
  test::DataRoot root;
  loadConf();
  ASSERT_TRUE(setServer("http://127.0.0.1:8080"));
  std::string token;
  for (int i = 0; i < 64; ++i) token += "0123456789abcdef"[i % 16];
  ASSERT_TRUE(setToken(token));
  auto blob = readFile(root.data() / "session.bin");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->find(token), std::string::npos);  // never in the clear
  if (auto mode = test::fileMode(root.data() / "session.bin")) {
    EXPECT_EQ(*mode, 0600u);
  }

  loadConf();
  EXPECT_EQ(server(), "http://127.0.0.1:8080");
  EXPECT_EQ(currentToken(), token);
  App app;
  EXPECT_EQ(app.state()["signedIn"], true);
  EXPECT_EQ(app.state()["server"], "http://127.0.0.1:8080");

  // A server.json with another key or an invalid address is ignored.
  { std::ofstream(root.data() / "server.json") << R"({"server":"http://example.com"})"; }
  loadConf();
  EXPECT_EQ(server(), "");
  { std::ofstream(root.data() / "server.json") << R"({"other":1,"server":"https://a.example"})"; }
  loadConf();
  EXPECT_EQ(server(), "https://a.example");
}

TEST(LoadConf, SessionThatCannotBeTrustedLeavesUserSignedOut) {
  test::DataRoot root;
  auto session = root.data() / "session.bin";
  auto keyFile = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "tidewick" / "user.key";

  auto expectSignedOut = [&](const std::string& why) {
    loadConf();
    EXPECT_EQ(currentToken(), "") << why;
    EXPECT_TRUE(std::filesystem::exists(session)) << why << ": the file is left alone";
  };

  ASSERT_TRUE(setToken(std::string(64, 'a')));
  if (auto mode = test::fileMode(keyFile)) {
    EXPECT_EQ(*mode, 0600u);
  }
  auto good = *readFile(session);

  std::string tampered = good;
  tampered[tampered.size() / 2] ^= 1;
  ASSERT_TRUE(writeFileAtomic(session, tampered));
  expectSignedOut("tampered");

  ASSERT_TRUE(writeFileAtomic(session, good.substr(0, 10)));
  expectSignedOut("cut short");

  for (size_t n : {63u, 65u}) {
    ASSERT_TRUE(writeFileAtomic(session, *platform::protect(std::string(n, 'b'))));
    expectSignedOut(std::to_string(n) + " bytes");
  }

#ifndef _WIN32
  // Another user's key: the blob was made under a key this user lacks. (On
  // Windows the key is the system's, bound to the user's logon.)
  ASSERT_TRUE(writeFileAtomic(session, good));
  ASSERT_TRUE(writeFileAtomic(keyFile, std::string(32, 'k')));
  expectSignedOut("foreign key");
  std::filesystem::remove(keyFile);
  expectSignedOut("no key at all");
#endif
}

// A key file of the wrong size (left empty by a crash between its creation
// and its write) gives way to a new key: the session stored under it is
// lost, and sign-ins work again.
TEST(SetToken, DamagedKeyIsReplaced) {
  TWK_LINUX_ONLY("the per-user key file; Windows protects the session with DPAPI");
  test::DataRoot root;
  auto keyDir = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "tidewick";
  auto keyFile = keyDir / "user.key";
  for (std::string damaged : {std::string(), std::string(5, 'k'), std::string(33, 'k')}) {
    ASSERT_TRUE(setToken(std::string(64, 'a')));
    ASSERT_TRUE(writeFileAtomic(keyFile, damaged));
    loadConf();
    EXPECT_EQ(currentToken(), "") << damaged.size() << ": the old session is unreadable";

    auto stored = setToken(std::string(64, 'b'));
    ASSERT_TRUE(stored) << damaged.size() << ": " << stored.error().text;
    auto key = readFile(keyFile);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(test::fileMode(keyFile), 0600u);
    loadConf();
    EXPECT_EQ(currentToken(), std::string(64, 'b')) << damaged.size();
    EXPECT_EQ(test::namesIn(keyDir), std::set<std::string>{"user.key"});
  }
}

TEST(SetToken, ClearingDeletesTheSessionAndMissingFileIsFine) {
  test::DataRoot root;
  ASSERT_TRUE(setToken(std::string(64, 'z')));
  ASSERT_TRUE(std::filesystem::exists(root.data() / "session.bin"));
  ASSERT_TRUE(setToken(""));
  EXPECT_FALSE(std::filesystem::exists(root.data() / "session.bin"));
  EXPECT_TRUE(setToken(""));
  EXPECT_EQ(currentToken(), "");
}

// Writes a file of the given size whose end is tail (then pad NULs).
std::filesystem::path markedFile(const test::TempDir& dir, const std::string& tail, size_t size, size_t nulPad = 0) {
  std::string bytes(size - tail.size() - nulPad, 'x');
  bytes += tail;
  bytes += std::string(nulPad, '\0');
  auto p = dir / "launcher.bin";
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

TEST(TailServer, MarkerTable) {
  test::DataRoot root;
  test::TempDir dir;
  auto marker = [](const std::string& obj) { return "#TWKCONF#" + obj + "#END#"; };
  const std::string ok = marker(R"({"server":"https://glimmerholm.example/"})");
  // An object with n characters between its braces.
  auto object = [](size_t n) {
    std::string inner = R"("server":"https://glimmerholm.example","pad":")";
    return "{" + inner + std::string(n - inner.size() - 1, 'p') + "\"}";
  };
  const std::string long400 = object(400), long401 = object(401);
  ASSERT_EQ(long401.size(), 403u);
  struct Case {
    std::string tail;
    size_t size;
    size_t nuls;
    std::string want;
  } cases[] = {
      {ok, 4096, 0, "https://glimmerholm.example/"},
      {ok, 600, 0, "https://glimmerholm.example/"},
      {ok, 599, 0, ""},
      {ok, 4096, 37, "https://glimmerholm.example/"},
      {ok + "x", 4096, 0, ""},
      {ok + "\n", 4096, 0, ""},
      {marker(long400), 4096, 0, "https://glimmerholm.example"},
      {marker(long401), 4096, 0, ""},
      {marker(R"({"server":"http://example.com"})"), 4096, 0, ""},
      {marker(R"({"server":"https://a.example",)"), 4096, 0, ""},
      {marker(R"({"other":"x"})"), 4096, 0, ""},
      {ok, 4096, 480, ""},  // the marker no longer lies wholly in the last 512 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tailServer(markedFile(dir, c.tail, c.size, c.nuls)), c.want) << c.tail.substr(0, 60) << " " << c.size;
  }
  EXPECT_EQ(tailServer(dir / "missing"), "");
}

// The marker at the end of the launcher's own file, read at start, and an
// installer file handed to setup mode.
TEST(TailServer, ProgramFileAndSetupMode) {
  test::TempDir dir;
  auto exe = dir / "tidewick-app";
  std::filesystem::copy_file(TWK_APP_BIN, exe);
  { std::ofstream(exe, std::ios::app | std::ios::binary) << "#TWKCONF#{\"server\":\"https://glim.example/\"}#END#"; }
  auto run = platform::runCaptured({{exe.string()}, {}, {{"DISPLAY", ":no-display"}}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(*readFile(dir / "data" / "server.json"), R"({"server":"https://glim.example/"})");

  test::TempDir base;
  run = platform::runCaptured({{TWK_APP_BIN, "--setup", "--from", exe.string()}, {}, {{"TWK_BASE", base.path().string()}}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(*readFile(base / "data" / "server.json"), R"({"server":"https://glim.example"})");
}

}  // namespace
}  // namespace twk
