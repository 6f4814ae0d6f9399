#include <gtest/gtest.h>

#include <thread>

#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "mods/download.h"
#include "server/conf.h"
#include "support/env.h"
#include "support/loopback_server.h"
#include "support/system.h"
#include "support/zip_fixture.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

constexpr size_t chunk = 256 * 1024;

// Bytes that differ from chunk to chunk, so a lost or repeated piece shows.
std::string body(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
  return s;
}


class Download : public testing::Test {
 protected:
  void SetUp() override {
    loadConf();
    // Each mod key picks how the server answers.
    srv_.get("/api/launcher/modfile", [this](const httplib::Request& req, httplib::Response& res) {
      std::string key = req.get_param_value("key");
      if (key == "whole") {
        res.set_content(whole_, "application/zip");
      } else if (key == "gone") {
        res.status = 404;
        res.set_content(R"({"error":"launcher.mod_gone"})", "application/json");
      } else if (key == "signed-out") {
        res.status = 401;
        res.set_content(R"({"error":"launcher.signed_out"})", "application/json");
      } else if (key == "long-error") {
        // The code sits in a body longer than the 4096 bytes that are read.
        res.status = 404;
        res.set_content(R"({"error":"launcher.mod_gone")" + std::string(5000, ' ') + "}", "application/json");
      } else if (key == "plain") {
        res.status = 500;
        res.set_content("oops", "text/plain");
      } else if (key == "dropped") {
        // Announces the whole size, sends the first part and hangs up.
        res.set_content_provider(whole_.size(), "application/zip", [this](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) return false;
          sink.write(whole_.data(), whole_.size() / 2);
          return true;
        });
      } else if (key == "paused") {
        // Four chunks with a pause longer than the report interval before
        // each of the last three.
        res.set_chunked_content_provider("application/zip", [this](size_t offset, httplib::DataSink& sink) {
          if (offset >= paused_.size()) {
            sink.done();
            return true;
          }
          if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
          sink.write(paused_.data() + offset, chunk);
          return true;
        });
      }
    });
    srv_.start();
    ASSERT_TRUE(setServer(srv_.url()));
    ASSERT_TRUE(setToken("tok-123"));
  }

  void TearDown() override { (void)setToken(""); }

  LMod mod(const std::string& key, const std::string& data) {
    return LMod{"Better Lamps", "", key, sha256Hex(data), static_cast<int64_t>(data.size())};
  }

  fs::path dest() const { return root_.data() / "dl" / "m.zip"; }

  Result<void> get(const LMod& m) {
    reports_.clear();
    return download("srv 1/x", dest(), [this](int64_t n) { reports_.push_back(n); }, m, client_);
  }

  // Every report counts more than the one before, and the last one is the
  // full size.
  void expectRising(int64_t total) {
    ASSERT_FALSE(reports_.empty());
    for (size_t i = 1; i < reports_.size(); ++i) EXPECT_LT(reports_[i - 1], reports_[i]) << i;
    EXPECT_EQ(reports_.back(), total);
  }

  test::DataRoot root_;
  test::LoopbackServer srv_;
  std::string whole_ = body(700 * 1024 + 13);
  std::string paused_ = body(4 * chunk);
  std::vector<int64_t> reports_;
  // The download client's settings, in a client of the test's own: it goes
  // before the server, so the server is not left waiting on a kept-alive
  // connection when it stops.
  HttpClient client_{HttpLimits{.headerWithin = std::chrono::seconds(30), .idleClose = std::chrono::seconds(60)}};
};

TEST_F(Download, WholeArchiveArrivesAndIsChecked) {
  auto r = get(mod("whole", whole_));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(readFile(dest()).value_or("") == whole_);
  EXPECT_TRUE(test::hasMode(dest().parent_path(), fs::perms(0700)));
  expectRising(static_cast<int64_t>(whole_.size()));

  auto seen = srv_.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/launcher/modfile?game=srv+1%2Fx&key=whole");
  EXPECT_EQ(seen[0].headers["Authorization"], "Bearer tok-123");
}

TEST_F(Download, TokenHeaderGoesAlongEvenWhenSignedOut) {
  ASSERT_TRUE(setToken(""));
  ASSERT_TRUE(get(mod("whole", whole_)));
  auto seen = srv_.seen();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(seen[0].hasHeader("Authorization"));
  EXPECT_EQ(seen[0].headers["Authorization"].rfind("Bearer", 0), 0u);
}

TEST_F(Download, DamagedArchiveIsDeletedAndNamed) {
  LMod m = mod("whole", whole_);
  m.sha256 = sha256Hex("something else");
  auto r = get(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Better Lamps arrived damaged – please try again");
  EXPECT_FALSE(fs::exists(dest()));

  // The digest is compared exactly: upper-case hex is a different text.
  m = mod("whole", whole_);
  for (auto& c : m.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(get(m));
}

TEST_F(Download, ErrorAnswersBecomeTheUsersSentence) {
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"gone", "A mod is missing on the server right now – please try again later."},
      {"signed-out", "Error: launcher.signed_out"},  // no special meaning here
      {"long-error", "Error from the server (Not Found)"},
      {"plain", "Error from the server (Internal Server Error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto r = get(mod(c.key, "x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, c.text);
    EXPECT_FALSE(fs::exists(dest()));
  }
  EXPECT_EQ(currentToken(), "tok-123");
}

TEST_F(Download, NoServerMeansStopped) {
  ASSERT_TRUE(setServer("http://127.0.0.1:" + std::to_string(test::closedPort())));
  auto r = get(mod("whole", whole_));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download stopped – internet working?");
  EXPECT_TRUE(reports_.empty());
}

TEST_F(Download, BodyBrokenOffKeepsThePartialFile) {
  auto r = get(mod("dropped", whole_));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download stopped – internet working?");
  EXPECT_TRUE(readFile(dest()).value_or("") == whole_.substr(0, whole_.size() / 2));

  // The answer named no validator, so the next try starts over.
  ASSERT_TRUE(get(mod("whole", whole_)));
  EXPECT_TRUE(readFile(dest()).value_or("") == whole_);
}

TEST_F(Download, SlowBodyReportsPerChunkAndTheFullSizeOnceAtTheEnd) {
  auto r = get(mod("paused", paused_));
  ASSERT_TRUE(r) << r.error().text;
  expectRising(static_cast<int64_t>(paused_.size()));
  // The pauses let reports out between chunks, and those come only after a
  // whole chunk is written.
  ASSERT_GT(reports_.size(), 1u);
  for (size_t i = 0; i + 1 < reports_.size(); ++i) EXPECT_EQ(reports_[i] % static_cast<int64_t>(chunk), 0) << i;
}

TEST_F(Download, EmptyArchiveReportsZeroOnce) {
  whole_.clear();
  ASSERT_TRUE(get(mod("whole", whole_)));
  EXPECT_EQ(reports_, std::vector<int64_t>{0});
  EXPECT_TRUE(fs::exists(dest()));
}

}  // namespace
}  // namespace twk
