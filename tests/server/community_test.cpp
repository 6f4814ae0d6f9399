#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "base/base64.h"
#include "server/community.h"
#include "server/conf.h"
#include "support/env.h"
#include "support/loopback_server.h"

namespace twk {
namespace {

class Community : public testing::Test {
 protected:
  void SetUp() override {
    loadConf();
    srv_.get("/api/launcher/games", [](auto&, auto& res) { res.set_content(R"([{"id":"vh", "name":"Valheim"}])", "application/json"); });
    srv_.get("/api/launcher/coins/history", [](auto&, auto& res) { res.set_content("[]", "application/json"); });
    srv_.get("/api/launcher/shop/wallet", [](auto&, auto& res) { res.set_content(R"({"coins":5})", "application/json"); });
    srv_.get("/api/launcher/shop/items", [](auto&, auto& res) { res.set_content("[]", "application/json"); });
    srv_.post("/api/launcher/shop/release", [](auto&, auto& res) { res.set_content("{}", "application/json"); });
    srv_.post("/api/launcher/news/delete", [](auto&, auto& res) { res.status = 200; });
    srv_.post("/api/launcher/news/save", [](const httplib::Request& req, auto& res) { res.set_content(req.body, "application/json"); });
    srv_.get("/api/launcher/news", [](auto&, auto& res) {
      res.status = 401;
      res.set_content(R"({"error":"launcher.signed_out"})", "application/json");
    });
    srv_.get("/api/launcher/banner", [this](const httplib::Request& req, httplib::Response& res) {
      std::string game = req.get_param_value("game");
      if (game == "html") return res.set_content("<html></html>", "text/html");
      if (game == "gone") {
        res.status = 404;
        return res.set_content("nope", "image/png");
      }
      if (game == "big") return res.set_content(std::string((2u << 20) + 100, 'B'), "image/jpeg");
      res.set_content(picture_ + game, "image/png; charset=binary");
    });
    srv_.start();
    ASSERT_TRUE(setServer(srv_.url()));
  }

  size_t requestsTo(const std::string& path) {
    size_t n = 0;
    for (const auto& r : srv_.seen()) n += r.path == path;
    return n;
  }

  test::DataRoot root_;
  test::LoopbackServer srv_;
  std::string picture_ = std::string("\x89PNG\r\n\x1a\n", 8);
};

TEST_F(Community, RelayBuildsQueriesAndBodies) {
  ASSERT_TRUE(shop("history", {{"target", "42"}}));
  ASSERT_TRUE(shop("history", {{"target", 42}}));
  ASSERT_TRUE(shop("wallet", nlohmann::json::object()));
  ASSERT_TRUE(shop("wallet", nullptr));
  ASSERT_TRUE(shop("items", {{"game", "a b/ü"}, {"zeta", "1"}, {"alpha", "x&y=z"}, {"n", 1}, {"t", true},
                             {"l", {1}}, {"o", {{"k", "v"}}}, {"z", nullptr}}));
  auto released = shop("release", {{"item", "it1"}, {"ok", true}, {"reason", ""}});
  ASSERT_TRUE(released);
  EXPECT_EQ(*released, "{}");
  auto seen = srv_.seen();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].target, "/api/launcher/coins/history?target=42");
  EXPECT_EQ(seen[1].target, "/api/launcher/coins/history");
  EXPECT_EQ(seen[2].target, "/api/launcher/shop/wallet");
  EXPECT_EQ(seen[3].target, "/api/launcher/shop/wallet");
  EXPECT_EQ(seen[4].target, "/api/launcher/shop/items?alpha=x%26y%3Dz&game=a+b%2F%C3%BC&zeta=1");
  EXPECT_EQ(seen[4].body, "");
  EXPECT_EQ(nlohmann::json::parse(seen[5].body), (nlohmann::json{{"item", "it1"}, {"ok", true}, {"reason", ""}}));
  EXPECT_EQ(seen[5].method, "POST");
}

TEST_F(Community, UnknownRelayNameSendsNothing) {
  auto r = shop("Wallet", nlohmann::json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "?");
  EXPECT_TRUE(srv_.seen().empty());
}

TEST_F(Community, AnswersPassThroughAndSignedOutIsPlainText) {
  EXPECT_EQ(*games(), R"([{"id":"vh", "name":"Valheim"}])");
  ASSERT_TRUE(newsDelete("n-7"));
  EXPECT_EQ(nlohmann::json::parse(srv_.seen().back().body), (nlohmann::json{{"id", "n-7"}}));
  EXPECT_EQ(nlohmann::json::parse(*newsSave(R"({"title":"Hi","tags":["game"]})")),
            nlohmann::json::parse(R"({"title":"Hi","tags":["game"]})"));
  ASSERT_TRUE(setToken(std::string(64, 'n')));
  auto r = news();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "signed_out");
  EXPECT_EQ(r.error().kind, ErrorKind::plain);
  EXPECT_EQ(currentToken(), "");
}

TEST_F(Community, BannersAreDataUrlsCachedPerVersion) {
  auto first = banner("vh", "3");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "data:image/png; charset=binary;base64," + base64(picture_ + "vh"));
  EXPECT_EQ(*banner("vh", "3"), *first);
  EXPECT_EQ(requestsTo("/api/launcher/banner"), 1u);
  EXPECT_EQ(srv_.seen()[0].target, "/api/launcher/banner?game=vh");
  EXPECT_EQ(srv_.seen()[0].headers["Authorization"], "Bearer");
  ASSERT_TRUE(banner("vh", "4"));  // a new version asks again
  EXPECT_EQ(requestsTo("/api/launcher/banner"), 2u);

  for (const char* game : {"html", "gone"}) {
    EXPECT_EQ(*banner(game, "1"), "") << game;
    EXPECT_EQ(*banner(game, "1"), "") << game;  // not cached: asked again
  }
  EXPECT_EQ(requestsTo("/api/launcher/banner"), 6u);

  auto big = banner("big", "1");
  EXPECT_EQ(*big, "data:image/jpeg;base64," + base64(std::string(2u << 20, 'B')));
}

TEST_F(Community, BannersFetchedConcurrentlyEachGetTheirPicture) {
  // The page asks for every tile's banner at once, and the connection
  // plug-in's icon may ask for the same one meanwhile: the cache is read and
  // filled from many tasks while the requests run outside its lock.
  std::vector<std::future<Result<std::string>>> calls;
  for (int round = 0; round < 4; ++round) {
    for (const char* game : {"a", "b", "c", "d", "gone"}) {
      calls.push_back(std::async(std::launch::async, [game] { return banner(game, "1"); }));
    }
  }
  size_t i = 0;
  for (int round = 0; round < 4; ++round) {
    for (std::string game : {"a", "b", "c", "d", "gone"}) {
      auto got = calls[i++].get();
      ASSERT_TRUE(got) << game;
      EXPECT_EQ(*got, game == "gone" ? "" : "data:image/png; charset=binary;base64," + base64(picture_ + game)) << game;
    }
  }
  // Once in, every banner is served from memory.
  size_t asked = requestsTo("/api/launcher/banner");
  for (const char* game : {"a", "b", "c", "d"}) ASSERT_TRUE(banner(game, "1"));
  EXPECT_EQ(requestsTo("/api/launcher/banner"), asked);
}

TEST_F(Community, BannerWithoutAnswerIsAnError) {
  ASSERT_TRUE(setServer("http://127.0.0.1:1"));
  EXPECT_FALSE(banner("vh", "9"));
}

}  // namespace
}  // namespace twk
