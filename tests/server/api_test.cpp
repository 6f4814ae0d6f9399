#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "app/app.h"
#include "core/i18n.h"
#include "server/api.h"
#include "server/conf.h"
#include "support/env.h"
#include "support/loopback_server.h"

namespace twk {
namespace {

using test::LoopbackServer;


void setGerman(bool on) {
  settings s = getSettings();
  s.lang = on ? "de" : "en";
  (void)saveSettings(s, SaveFrom::page);
}

class Api : public testing::Test {
 protected:
  void SetUp() override {
    loadConf();
    srv_.get("/json", [](auto&, auto& res) { res.set_content(R"({"b": 1, "a": [true]})", "application/json"); });
    srv_.get("/empty", [](auto&, auto& res) { res.status = 200; });
    srv_.get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      if (req.has_param("code")) res.set_content(R"({"error":")" + req.get_param_value("code") + R"("})", "application/json");
      if (req.has_param("text")) res.set_content(req.get_param_value("text"), "text/plain");
    });
    srv_.get("/huge", [](auto&, auto& res) {
      std::string body = "[\"" + std::string((8u << 20) + 10, 'x') + "\"]";
      res.set_content(body, "application/json");
    });
    srv_.get("/slow", [](auto&, auto& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("{}", "application/json");
    });
    srv_.post("/echo", [](const httplib::Request& req, auto& res) { res.set_content(req.body, "application/json"); });
    srv_.start();
    ASSERT_TRUE(setServer(srv_.url()));
  }

  Result<std::string> get(const std::string& path, Decode d = Decode::json) {
    return apiWith(httpCli(), "GET", path, std::nullopt, d);
  }

  test::DataRoot root_;
  LoopbackServer srv_;
};

TEST_F(Api, HeadersSignedOutAndSignedIn) {
  auto r = get("/json");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, R"({"b": 1, "a": [true]})");  // the answer's text as it came
  auto seen = srv_.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers["Content-Type"], "application/json");
  EXPECT_FALSE(seen[0].hasHeader("Authorization"));
  EXPECT_EQ(seen[0].body, "");
  EXPECT_FALSE(seen[0].hasHeader("Content-Length") && seen[0].headers["Content-Length"] != "0");

  std::string token(64, 'T');
  ASSERT_TRUE(setToken(token));
  ASSERT_TRUE(apiWith(httpCli(), "POST", "/echo", nlohmann::json{{"k", "v"}}, Decode::json));
  seen = srv_.seen();
  EXPECT_EQ(seen[1].headers["Authorization"], "Bearer " + token);
  EXPECT_EQ(seen[1].headers["Content-Type"], "application/json");
  EXPECT_EQ(seen[1].body, R"({"k":"v"})");
  ASSERT_TRUE(setToken(""));

  // The raw variant always says Bearer, with nothing behind it when signed out.
  std::string body;
  auto head = apiGetRaw("/status/404", {nullptr, [&](std::string_view c) {
                                           body += c;
                                           return true;
                                         }});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 404);
  EXPECT_EQ(srv_.seen()[2].headers["Authorization"], "Bearer");  // the server trims the blank
}

TEST_F(Api, OnlyStatus200Succeeds) {
  struct Case {
    std::string path;
    std::string en;
    std::string de;
  } cases[] = {
      {"/status/201?code=launcher.denied", "Only the team may do that.", "Das darf nur das Team."},
      {"/status/204", "Error from the server (No Content)", "Fehler vom Server (No Content)"},
      {"/status/502?text=%3Chtml%3Ebad%20gateway", "Error from the server (Bad Gateway)",
       "Fehler vom Server (Bad Gateway)"},
      {"/status/599", "Error from the server ()", "Fehler vom Server ()"},
      {"/status/400?code=launcher.brand_new", "Error: launcher.brand_new", "Fehler: launcher.brand_new"},
      {"/status/409?code=shop.soldout", "Sorry, sold out.", "Leider ausverkauft."},
      {"/status/403?code=door.ipv6",
       "Your internet reached Wickling only over IPv6 – the game servers only work over IPv4. Please tell the team.",
       "Dein Internet hat Wickling nur über IPv6 erreicht – die Spielserver gehen nur über IPv4. Bitte dem Team "
       "Bescheid geben."},
      {"/empty", "Unclear answer from the server", "Unverständliche Antwort vom Server"},
      {"/huge", "Unclear answer from the server", "Unverständliche Antwort vom Server"},
  };
  for (bool german : {false, true}) {
    setGerman(german);
    for (const auto& c : cases) {
      auto r = get(c.path);
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error().text, german ? c.de : c.en) << c.path;
      EXPECT_EQ(r.error().kind, ErrorKind::plain);
    }
  }
  setGerman(false);
  EXPECT_TRUE(get("/empty", Decode::none));
}

TEST_F(Api, ErrorCodeTableInBothLanguages) {
  // Every code has its own sentence in each language; none falls back.
  const char* codes[] = {"launcher.locked", "launcher.denied", "launcher.code", "launcher.agent", "launcher.news_bad",
                         "launcher.mod_gone", "launcher.cfg_gone", "launcher.news_gone", "shop.name_locked",
                         "shop.name_taken", "shop.name_offline", "shop.name_twice", "shop.code_bad", "shop.code_old",
                         "shop.code_wait", "shop.noname", "shop.name", "shop.coins", "shop.cooldown", "shop.soldout",
                         "shop.gone", "shop.reason", "shop.text", "wd.noclaim", "door.ipv6", "map.none", "map.off"};
  std::set<std::string> en, de;
  for (const char* c : codes) {
    setGerman(false);
    en.insert(errText(c, 400));
    setGerman(true);
    de.insert(errText(c, 400));
  }
  setGerman(false);
  EXPECT_EQ(en.size(), std::size(codes));
  EXPECT_EQ(de.size(), std::size(codes));
  for (const auto& t : en) EXPECT_EQ(t.find("Error: "), std::string::npos) << t;
  EXPECT_EQ(errText("Shop.Soldout", 400), "Error: Shop.Soldout");  // codes match exactly
  EXPECT_EQ(errText("launcher.signed_out", 401), "Error: launcher.signed_out");
}

TEST_F(Api, SignedOutEndsTheSessionOnlyForItsCode) {
  ASSERT_TRUE(setToken(std::string(64, 'S')));
  auto other = get("/status/401?code=launcher.denied");
  EXPECT_EQ(other.error().text, "Only the team may do that.");
  EXPECT_NE(currentToken(), "");
  EXPECT_FALSE(get("/status/403"));
  EXPECT_NE(currentToken(), "");

  auto r = get("/status/401?code=launcher.signed_out");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "signed_out");
  EXPECT_EQ(r.error().kind, ErrorKind::signedOut);
  EXPECT_EQ(pageError(r.error()).kind, ErrorKind::plain);
  EXPECT_FALSE(std::filesystem::exists(root_.data() / "session.bin"));
  loadConf();
  EXPECT_EQ(App().state()["signedIn"], false);
}

TEST_F(Api, NoServerAndUnreachable) {
  test::DataRoot fresh;
  loadConf();
  auto none = get("/json");
  EXPECT_EQ(none.error().text, "No server set yet");

  ASSERT_TRUE(setServer("http://127.0.0.1:" + std::to_string(test::closedPort())));
  EXPECT_EQ(get("/json").error().text, "GLIMMERHOLM cannot be reached right now – internet working? Try again later.");
  auto raw = apiGetRaw("/json", {});
  EXPECT_EQ(raw.error().text, "Server not reachable – internet working?");
}

TEST_F(Api, TimeLimitsOfTheClients) {
  HttpClient quick(HttpLimits{.total = std::chrono::milliseconds(300)});
  auto r = apiWith(quick, "GET", "/slow", std::nullopt, Decode::json);
  EXPECT_EQ(r.error().text, "GLIMMERHOLM cannot be reached right now – internet working? Try again later.");

  // A late header ends a download; a header in time lets it run on.
  HttpClient late(HttpLimits{.headerWithin = std::chrono::milliseconds(300)});
  EXPECT_FALSE(late.fetch({"GET", srv_.url() + "/slow", {}, std::nullopt}, 100));
  HttpClient patient(HttpLimits{.headerWithin = std::chrono::milliseconds(3000)});
  auto ok = patient.fetch({"GET", srv_.url() + "/slow", {}, std::nullopt}, 100);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, "{}");

  HttpClient v4(HttpLimits{.total = std::chrono::seconds(5), .connect = std::chrono::seconds(1), .ipv4Only = true});
  EXPECT_TRUE(apiWith(v4, "GET", "/json", std::nullopt, Decode::json));
}

}  // namespace
}  // namespace twk
