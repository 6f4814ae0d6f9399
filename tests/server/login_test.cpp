// Browser sign-in against a loopback community server, with a stand-in
// xdg-open that fetches the sign-in address like a browser (following the
// server's redirect back to the launcher).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <re2/re2.h>
#include <sys/socket.h>

#include <future>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/unique_fd.h"
#include "platform/platform.h"
#include "server/conf.h"
#include "server/login.h"
#include "support/env.h"
#include "support/loopback_server.h"

namespace twk {
namespace {

class Login : public testing::Test {
 protected:
  Login() : path_("PATH", bin_.path().string() + ":" + std::getenv("PATH")) {}

  void SetUp() override {
    loadConf();
    test::writeScript(bin_ / "xdg-open",
                      "d=$(dirname \"$0\"); echo \"$1\" >> \"$d/urls\"; curl -s -L -o \"$d/page.html\" \"$1\"");
    srv_.get("/login/launcher", [this](const httplib::Request& req, httplib::Response& res) {
      std::string port = req.get_param_value("port"), state = req.get_param_value("state");
      std::string done = "http://127.0.0.1:" + port + "/done?state=" + state;
      std::string m = mode();
      if (m == "wait") return res.set_content("waiting", "text/plain");
      // The member gives another community's address while the browser
      // shows this one's sign-in.
      if (m == "moved") (void)setServer(other_.url());
      if (m == "wrongstate" || m == "twice") {
        httplib::Client cb("127.0.0.1", std::stoi(port));
        auto r = m == "twice" ? cb.Get("/done?state=" + state + "&code=first")
                              : cb.Get("/done?state=" + state + "x&code=good");
        std::lock_guard lock(mu_);
        sideStatus_ = r ? r->status : -1;
        sideBody_ = r ? r->body : "";
      }
      if (m == "locked") return res.set_redirect(done + "&code=good&error=locked");
      if (m == "nocode") return res.set_redirect(done);
      res.set_redirect(done + "&code=" + (m == "twice" ? "second" : "good"));
    });
    srv_.post("/api/launcher/token", [this](const httplib::Request& req, httplib::Response& res) {
      auto in = nlohmann::json::parse(req.body);
      if (in["code"] == "expired") {
        res.status = 400;
        return res.set_content(R"({"error":"launcher.code"})", "application/json");
      }
      nlohmann::json out{{"token", std::string(tokenLen_, 'k')}, {"me", {{"id", "7"}, {"name", "Ann"}}}};
      res.set_content(out.dump(), "application/json");
    });
    srv_.get("/api/launcher/me", [](auto&, auto& res) { res.set_content(R"({"id":"7","name":"Ann"})", "application/json"); });
    srv_.post("/api/launcher/logout", [](auto&, auto& res) { res.status = 200; });
    srv_.start();
    other_.post("/api/launcher/token", [](auto&, auto& res) { res.set_content("{}", "application/json"); });
    other_.start();
    ASSERT_TRUE(setServer(srv_.url()));
  }

  std::string mode() {
    std::lock_guard lock(mu_);
    return mode_;
  }
  void setMode(std::string m) {
    std::lock_guard lock(mu_);
    mode_ = std::move(m);
  }
  std::vector<test::SeenRequest> seenAt(const std::string& path) {
    std::vector<test::SeenRequest> out;
    for (auto& r : srv_.seen())
      if (r.path == path) out.push_back(r);
    return out;
  }
  void waitForSignInPages(size_t n) {
    for (int i = 0; i < 500 && seenAt("/login/launcher").size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(seenAt("/login/launcher").size(), n);
  }
  std::string page() { return readFile(bin_ / "page.html").value_or(""); }

  test::DataRoot root_;
  test::TempDir bin_;
  test::ScopedEnv path_;
  test::LoopbackServer srv_;
  test::LoopbackServer other_;
  std::mutex mu_;
  std::string mode_ = "ok";
  int sideStatus_ = 0;
  std::string sideBody_;
  size_t tokenLen_ = 64;
};

TEST_F(Login, CompletesAndStoresTheSession) {
  ASSERT_TRUE(setToken(std::string(64, 'o')));  // an old session is replaced
  auto me = login();
  ASSERT_TRUE(me) << me.error().text;
  EXPECT_EQ(nlohmann::json::parse(*me), (nlohmann::json{{"id", "7"}, {"name", "Ann"}}));
  EXPECT_EQ(currentToken(), std::string(64, 'k'));
  EXPECT_TRUE(std::filesystem::exists(root_.data() / "session.bin"));

  auto opened = seenAt("/login/launcher");
  ASSERT_EQ(opened.size(), 1u);
  std::string state = opened[0].target.substr(opened[0].target.find("&state=") + 7);
  EXPECT_TRUE(RE2::FullMatch(opened[0].target, R"(/login/launcher\?port=\d+&state=[0-9a-f]{32})")) << opened[0].target;
  auto exchange = seenAt("/api/launcher/token");
  ASSERT_EQ(exchange.size(), 1u);
  EXPECT_FALSE(exchange[0].hasHeader("Authorization"));  // the old session is gone before the exchange
  EXPECT_EQ(nlohmann::json::parse(exchange[0].body),
            (nlohmann::json{{"code", "good"}, {"device", platform::hostName()}}));
  EXPECT_NE(page().find("Signed in – you can close this window and go back to Tidewick."), std::string::npos);
  EXPECT_NE(page().find("<title>Tidewick</title>"), std::string::npos);

  // The callback listener is gone with the sign-in.
  int port = std::stoi(opened[0].target.substr(opened[0].target.find("port=") + 5));
  httplib::Client again("127.0.0.1", port);
  again.set_connection_timeout(1);
  EXPECT_FALSE(again.Get("/done"));

  EXPECT_EQ(*me, *twk::me());
}

TEST_F(Login, AnAddressChangedMeanwhileGetsNoCode) {
  setMode("moved");
  auto me = login();
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().text, "Sign-in cancelled");
  EXPECT_TRUE(other_.seen().empty());
  EXPECT_TRUE(seenAt("/api/launcher/token").empty());
  EXPECT_EQ(currentToken(), "");
}

TEST_F(Login, WrongStateIsRefusedWithoutEndingTheWait) {
  setMode("wrongstate");
  auto me = login();
  ASSERT_TRUE(me) << me.error().text;
  EXPECT_EQ(sideStatus_, 400);
  EXPECT_EQ(sideBody_, "?");
}

TEST_F(Login, FirstCallbackDecidesSecondStillGetsThePage) {
  setMode("twice");
  ASSERT_TRUE(login());
  EXPECT_EQ(nlohmann::json::parse(seenAt("/api/launcher/token").at(0).body)["code"], "first");
  EXPECT_EQ(sideStatus_, 200);
  EXPECT_NE(page().find("Signed in"), std::string::npos);  // the browser's, second, callback
}

TEST_F(Login, EndingsWithoutASession) {
  struct Case {
    const char* mode;
    size_t tokenLen;
    std::string error;
    const char* pageText;
  } cases[] = {
      {"locked", 64, "Your access is locked – please contact the team on Discord.", "Signed in"},
      {"nocode", 64, "Sign-in failed", "Sign-in did not work – please try again in Tidewick."},
      {"ok", 63, "Sign-in failed", "Signed in"},
      {"ok", 65, "Sign-in failed", "Signed in"},
  };
  for (const auto& c : cases) {
    setMode(c.mode);
    tokenLen_ = c.tokenLen;
    auto r = login();
    ASSERT_FALSE(r) << c.mode;
    EXPECT_EQ(r.error().text, c.error) << c.mode << c.tokenLen;
    EXPECT_EQ(currentToken(), "") << c.mode;
    EXPECT_NE(page().find(c.pageText), std::string::npos) << c.mode;
  }
}

TEST_F(Login, AbortDeadlineAndANewerSignInCancel) {
  loginAbort();  // nothing waits: no effect
  setMode("wait");
  EXPECT_EQ(login(std::chrono::milliseconds(300)).error().text, "Sign-in cancelled");

  ASSERT_TRUE(setToken(std::string(64, 'p')));
  auto aborted = std::async(std::launch::async, [] { return login(); });
  waitForSignInPages(2);
  loginAbort();
  EXPECT_EQ(aborted.get().error().text, "Sign-in cancelled");
  EXPECT_EQ(currentToken(), std::string(64, 'p'));  // no code came: the session stays

  auto first = std::async(std::launch::async, [] { return login(); });
  waitForSignInPages(3);
  setMode("ok");
  auto second = login();
  EXPECT_EQ(first.get().error().text, "Sign-in cancelled");
  ASSERT_TRUE(second) << second.error().text;
  loginAbort();  // after the end: no effect
}

TEST_F(Login, NoServerAndFailingExchange) {
  setMode("ok");
  {
    test::DataRoot fresh;
    loadConf();
    EXPECT_EQ(login().error().text, "No server set yet");
  }
  loadConf();
  auto noBrowser = test::ScopedEnv("PATH", "/nonexistent");
  auto r = login();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text.rfind("Could not be opened: " + srv_.url() + "/login/launcher?port=", 0), 0u)
      << r.error().text;
}

// A browser keeps its connection open after the callback page; the sign-in
// goes on at once, and the launcher's end closes that connection.
TEST_F(Login, AnswersAtOnceWhileTheBrowserKeepsItsConnection) {
  test::writeScript(bin_ / "xdg-open", "echo \"$1\" > \"$(dirname \"$0\")/url\"");
  auto signIn = std::async(std::launch::async, [] { return login(); });
  std::string url;
  for (int i = 0; i < 500 && url.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    url = readFile(bin_ / "url").value_or("");
  }
  std::string port, state;
  ASSERT_TRUE(RE2::PartialMatch(url, R"(\?port=(\d+)&state=([0-9a-f]{32}))", &port, &state)) << url;

  UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string request = "GET /done?state=" + state + "&code=good HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                        "\r\nConnection: keep-alive\r\n\r\n";
  ASSERT_EQ(::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  timeval wait{3, 0};
  ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  char buf[4096];
  for (ssize_t n; answer.find("</html>") == std::string::npos && (n = ::recv(sock.get(), buf, sizeof buf, 0)) > 0;) {
    answer.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("Signed in"), std::string::npos) << answer;

  // The connection is still open on this side while the sign-in answers.
  ASSERT_EQ(signIn.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "the sign-in waited for the browser";
  auto me = signIn.get();
  ASSERT_TRUE(me) << me.error().text;
  EXPECT_EQ(currentToken(), std::string(64, 'k'));
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
  EXPECT_EQ(::recv(sock.get(), buf, sizeof buf, 0), 0) << "the launcher's end is closed";
}

TEST_F(Login, LogoutClearsTheSessionEvenOffline) {
  ASSERT_TRUE(setToken(std::string(64, 'q')));
  ASSERT_TRUE(logout());
  EXPECT_EQ(seenAt("/api/launcher/logout").size(), 1u);
  EXPECT_EQ(seenAt("/api/launcher/logout")[0].headers["Authorization"], "Bearer " + std::string(64, 'q'));
  EXPECT_EQ(currentToken(), "");
  EXPECT_FALSE(std::filesystem::exists(root_.data() / "session.bin"));

  ASSERT_TRUE(logout());  // signed out already: nothing is sent
  EXPECT_EQ(seenAt("/api/launcher/logout").size(), 1u);

  ASSERT_TRUE(setToken(std::string(64, 'r')));
  ASSERT_TRUE(setServer("http://127.0.0.1:1"));
  EXPECT_TRUE(logout());
  EXPECT_EQ(currentToken(), "");
}

TEST(DonePage, StateAndPageForm) {
  EXPECT_TRUE(RE2::FullMatch(randomState(), "[0-9a-f]{32}"));
  EXPECT_NE(randomState(), randomState());
  std::string okPage = donePage(true);
  EXPECT_EQ(okPage.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(okPage.find("Tide<span>wick</span>"), std::string::npos);
  EXPECT_NE(okPage.find("#39c6f4"), std::string::npos);
  EXPECT_NE(donePage(false).find("Sign-in did not work"), std::string::npos);
}

}  // namespace
}  // namespace twk
