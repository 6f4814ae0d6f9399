#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/files.h"
#include "base/sha256.h"
#include "core/version.h"
#include "platform/platform.h"
#include "server/conf.h"
#include "support/env.h"
#include "support/loopback_server.h"
#include "support/recording_program.h"
#include "support/system.h"
#include "update/layout.h"
#include "update/update_run.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives up after 300 pauses of 50 ms, about 15 seconds, and asks once more at the end. The
// condition may be evaluated many times, so it must have no side effects.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return done();
}

// A program of some size whose bytes differ along the way.
std::string program(size_t n) {
  // The same bytes come for the same index whatever the length, so program(199999) is the
  // beginning of program(200000).
  std::string s(n, '\0');
  // Byte 1 is 31 and byte 9 is 279 & 0xFF = 23. The first term repeats after 256 bytes; i / 1021
  // shifts the pattern every 1021 bytes, so a lost or swapped block shows.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 1021) & 0xFF);
  return s;
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The community server's update endpoints on loopback, a data root in the
// installed layout (App/<running>/ with the program, the starter as a
// program that records its starts) and an App that records what it sends.
class Update : public testing::Test {
 protected:
  void SetUp() override {
    srv_.get("/api/launcher/client", [this](auto&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.set_content(info_.dump(), "application/json");
    });
    srv_.get("/api/launcher/client/file", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      if (cutFirst_) {
        // Sends 90 % with a validator, then the connection breaks off.
        cutFirst_ = false;
        res.set_header("ETag", "\"update-1\"");
        res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
          const size_t cut = file_.size() * 9 / 10;
          if (offset >= cut) return false;
          sink.write(file_.data() + offset, cut - offset);
          return true;
        });
        return;
      }
      if (req.has_header("Range") && req.get_header_value("If-Range") == "\"update-1\"") {
        // The rest; the server library cuts the body to the range asked for.
        res.status = 206;
        res.set_header("ETag", "\"update-1\"");
        res.set_content(file_, "application/octet-stream");
        return;
      }
      res.status = fileStatus_;
      res.set_content(file_, "application/octet-stream");
    });
    srv_.get("/api/launcher/client/starter", [this](auto&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.status = starterStatus_;
      res.set_content(starterFile_, "application/octet-stream");
    });
    srv_.start();
    ASSERT_TRUE(setServer(srv_.url()));
    ASSERT_TRUE(setToken("session-token"));

    app_.progress = [sent = sent_](int64_t percent) {
      std::lock_guard lock(sent->mu);
      sent->percents.push_back(static_cast<int>(percent));
    };
    app_.quit = [quits = quits_] { ++*quits; };

    exe_ = root_.base() / "App" / appVersion() / platform::appExeName;
    test::writeText(exe_, "running program");
    starter_ = root_.base() / platform::starterName;
    test::placeRecordingProgram(starter_, "present starter");
  }

  // The token is taken back so that it does not carry over into the next test.
  void TearDown() override { (void)setToken(""); }

  // The server offers version with the program's bytes; size and hash are
  // those of the bytes unless a case changes them afterwards.
  void offer(const std::string& version, const std::string& bytes) {
    std::lock_guard lock(mu_);
    // The whole answer is replaced, so edits of an earlier case are gone. The hash of the present
    // starter is offered, which means no starter download unless a test edits it. The status codes
    // are not reset.
    info_ = {{"version", version},
             {"size", bytes.size()},
             {"sha256", sha256Hex(bytes)},
             {"changes", json::array({{{"version", version}, {"date", "01.12.2026"}, {"en", {"Faster."}}}})},
             {"starter", fileSum(starter_)}};
    file_ = bytes;
  }

  // f runs with mu_ held, so it must not call offer, edit or a serve function: the mutex is not
  // recursive and would deadlock.
  template <typename F>
  void edit(F f) {
    std::lock_guard lock(mu_);
    f(info_);
  }

  // The hash in the offer is not touched; a test that wants these bytes accepted has to set it
  // with edit.
  void serveStarter(int status, std::string bytes) {
    std::lock_guard lock(mu_);
    starterStatus_ = status;
    starterFile_ = std::move(bytes);
  }

  // Only the bytes sent change, not the size and hash offered, which is how a damaged download is
  // made. It must come after offer, which sets the bytes again.
  void serveFile(int status, std::string bytes) {
    std::lock_guard lock(mu_);
    fileStatus_ = status;
    file_ = std::move(bytes);
  }

  // The percentages reported, in order.
  std::vector<int> progress() {
    std::lock_guard lock(sent_->mu);
    return sent_->percents;
  }

  // The list grows over all runs within a test, in the order of the requests.
  std::vector<std::string> pathsSeen() {
    std::vector<std::string> out;
    for (const auto& r : srv_.seen()) out.push_back(r.path);
    return out;
  }

  // The restart started the program at path after its pause, once, without
  // arguments, in its own folder, and it was the file of bytes; the window
  // was asked to close once.
  void expectRestartAndQuit(const fs::path& path, const std::string& bytes) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(waitFor([&] { return !test::startsOf(path).empty(); })) << "no restart of " << path;
    auto starts = test::startsOf(path);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, 0u);
    EXPECT_EQ(starts[0].cwd, utf8OfPath(path.parent_path()));
    EXPECT_EQ(starts[0].size, static_cast<long long>(bytes.size()));
    // The quit request may arrive later than the restarted program's record, so it is waited for
    // as well.
    EXPECT_TRUE(waitFor([&] { return *quits_ == 1; }));
    EXPECT_EQ(*quits_, 1);
  }

  // The percentages have a lock of their own, shared with the progress callback and independent of
  // the server's answers.
  struct Sent {
    std::mutex mu;
    std::vector<int> percents;
  };

  test::DataRoot root_;
  test::LoopbackServer srv_;
  UpdateSink app_;
  std::shared_ptr<Sent> sent_ = std::make_shared<Sent>();
  std::shared_ptr<std::atomic<int>> quits_ = std::make_shared<std::atomic<int>>(0);
  fs::path exe_, starter_;

  std::mutex mu_;
  json info_ = json::object();
  bool cutFirst_ = false;
  int fileStatus_ = 200;
  std::string file_;
  int starterStatus_ = 404;
  std::string starterFile_;
};

TEST_F(Update, InfoTellsWhetherTheServerVersionIsNewer) {
  // The cases below and the folder names in later tests are written for exactly this running
  // version.
  ASSERT_STREQ(appVersion(), "0.14.0");
  struct Case {
    const char* version;
    bool newer;
  };
  // An empty version counts as not newer, and 1.0 is above 0.14.0 although it has fewer parts.
  for (const Case& c : std::initializer_list<Case>{
           {"0.14.0", false}, {"0.13.9", false}, {"", false}, {"0.14.1", true}, {"1.0", true}}) {
    offer(c.version, "x");
    json changes;
    // The list is taken from the offer itself, since it must come through unchanged.
    edit([&](json& i) { changes = i.at("changes"); });
    json got = json::parse(updateInfo().text);
    EXPECT_EQ(got, (json{{"mine", "0.14.0"}, {"newer", c.newer}, {"version", c.version}, {"changes", changes}}))
        << c.version;
  }

  // Without a list the value reads as null; operator[] gives null for a key that is missing, too.
  edit([](json& i) { i.erase("changes"); });
  EXPECT_EQ(json::parse(updateInfo().text)["changes"], nullptr);

  // The offer is still 1.0, which would be newer. A size of the wrong type makes the whole answer
  // unusable, so the version is not passed on either.
  edit([](json& i) { i["size"] = "12"; });
  EXPECT_EQ(json::parse(updateInfo().text), (json{{"mine", "0.14.0"}, {"newer", false}}));

  // An unreachable server gives the same quiet answer here, while updateRunAt reports it as an
  // error.
  ASSERT_TRUE(setServer("http://127.0.0.1:" + std::to_string(test::closedPort())));
  EXPECT_EQ(json::parse(updateInfo().text), (json{{"mine", "0.14.0"}, {"newer", false}}));
}

// 0.14 equals 0.14.0, as the missing part counts as zero, so it is not newer.
TEST_F(Update, AVersionNotAboveTheRunningOneIsNotLoaded) {
  for (const char* v : {"0.14.0", "0.13.9", "", "0.14"}) {
    offer(v, "x");
    auto r = updateRunAt(app_, exe_);
    ASSERT_FALSE(r) << v;
    EXPECT_EQ(r.error().text, "No newer Tidewick on the server") << v;
  }
  // Four runs made four requests, each for the version: the file was never asked for.
  EXPECT_EQ(pathsSeen(), std::vector<std::string>(4, "/api/launcher/client"));
}

TEST_F(Update, ABadDownloadChangesNothing) {
  const std::string prog = program(200000);
  const std::string damaged = "The update arrived damaged – please try again";
  const std::string notLoaded = "The update could not be loaded";
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string sha;
    const std::string& error;
  };
  // The size is caught in both directions. The upper-case hash belongs to the right bytes, yet is
  // refused, so the comparison is exact. In the case of other bytes the length is right and only
  // the last byte differs, 100 against 63 for the question mark, so the hash alone can tell. A 404
  // is reported as not loaded, not as damaged.
  for (const Case& c : std::initializer_list<Case>{
           {"one byte too many", 200, prog + "!", sha256Hex(prog), damaged},
           {"one byte short", 200, prog.substr(1), sha256Hex(prog), damaged},
           {"upper-case hash", 200, prog, upper(sha256Hex(prog)), damaged},
           {"other bytes", 200, program(199999) + "?", sha256Hex(prog), damaged},
           {"not found", 404, R"({"error":"update.none"})", sha256Hex(prog), notLoaded},
       }) {
    offer("0.14.1", prog);
    edit([&](json& i) { i["sha256"] = c.sha; });
    serveFile(c.status, c.body);
    auto r = updateRunAt(app_, exe_);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text, c.error) << c.name;
    // Neither a 0.14.1 folder nor a .part folder may be left.
    EXPECT_EQ(test::namesIn(root_.base() / "App"), std::set<std::string>{"0.14.0"}) << c.name;
    EXPECT_EQ(test::contentOf(exe_), "running program") << c.name;
  }
  EXPECT_EQ(*quits_, 0);
  EXPECT_TRUE(test::startsOf(starter_).empty());
}

TEST_F(Update, AServerThatCannotBeReachedGivesTheClientsText) {
  ASSERT_TRUE(setServer("http://127.0.0.1:" + std::to_string(test::closedPort())));
  auto r = updateRunAt(app_, exe_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "GLIMMERHOLM cannot be reached right now – internet working? Try again later.");
}

// The version passes as newer and the program is downloaded; installVersion then refuses the name,
// and its text is put behind the words about saving.
TEST_F(Update, AVersionThatIsNoFolderNameCannotBeSaved) {
  offer("0.14.1/x", program(1000));
  auto r = updateRunAt(app_, exe_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "The update cannot be saved: Invalid version from the server: “0.14.1/x”");
  EXPECT_EQ(test::namesIn(root_.base() / "App"), std::set<std::string>{"0.14.0"});
}

TEST_F(Update, InstallsTheNewVersionAndRestartsTheStarter) {
  // 3 MiB, large enough to arrive in several reads, so that progress is reported along the way.
  const std::string prog = program(3 << 20);
  offer("0.14.1", prog);  // the starter offered is the present one

  ASSERT_TRUE(updateRunAt(app_, exe_));

  fs::path installed = root_.base() / "App/0.14.1" / platform::appExeName;
  EXPECT_EQ(test::namesIn(root_.base() / "App"), (std::set<std::string>{"0.14.0", "0.14.1"}));
  // Compared inside EXPECT_TRUE, so that a failure does not print two texts of 3 MiB.
  EXPECT_TRUE(test::contentOf(installed) == prog);
  EXPECT_TRUE(test::hasMode(installed, fs::perms(0755)));
  EXPECT_EQ(test::contentOf(exe_), "running program");

  auto seen = srv_.seen();
  ASSERT_EQ(seen.size(), 2u);  // no starter download
  EXPECT_EQ(seen[0].path, "/api/launcher/client");
  // This has to be an ASSERT, because the next line dereferences what find returns.
  ASSERT_TRUE(seen[0].hasHeader("Authorization"));
  EXPECT_EQ(seen[0].headers.find("Authorization")->second, "Bearer session-token");
  EXPECT_EQ(seen[1].path, "/api/launcher/client/file");
  EXPECT_FALSE(seen[1].hasHeader("Authorization"));

  auto pct = progress();
  ASSERT_FALSE(pct.empty());
  EXPECT_GT(pct.size(), 5u);  // several reads, each new percent reported
  EXPECT_GT(pct.front(), 0);
  EXPECT_EQ(pct.back(), 100);
  // Strictly rising: a percentage is not reported twice, even when several reads fall within it.
  for (size_t i = 1; i < pct.size(); ++i) EXPECT_LT(pct[i - 1], pct[i]);

  expectRestartAndQuit(starter_, test::contentOf(starter_));
}

// A download cut off goes on at the next try with the rest alone, and the
// update that lands is whole.
TEST_F(Update, ABrokenDownloadGoesOnWhereItStopped) {
  const std::string prog = program(2 << 20);
  offer("1.0", prog);
  {
    std::lock_guard lock(mu_);
    cutFirst_ = true;
  }
  auto r = updateRunAt(app_, exe_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "The update could not be loaded");
  const fs::path installed = root_.base() / "App" / "1.0" / platform::appExeName;
  EXPECT_FALSE(fs::exists(installed));

  ASSERT_TRUE(updateRunAt(app_, exe_));
  EXPECT_TRUE(test::contentOf(installed) == prog);
  std::vector<std::string> ranges;
  for (const auto& seen : srv_.seen()) {
    if (seen.path == "/api/launcher/client/file") ranges.push_back(seen.headers.count("Range") ? seen.headers.at("Range") : "");
  }
  EXPECT_EQ(ranges, (std::vector<std::string>{"", "bytes=" + std::to_string(prog.size() * 9 / 10) + "-"}));
  EXPECT_TRUE(fs::is_empty(root_.data() / "dl"));
  expectRestartAndQuit(starter_, test::contentOf(starter_));
}

TEST_F(Update, ANewStarterIsCheckedAndPutInPlace) {
  std::string newStarter = test::recordingProgram("the new starter");
  // Read before the update, because afterwards these bytes are found only under the .old name.
  std::string oldStarter = test::contentOf(starter_);
  offer("1.0", program(5000));
  // Must follow offer, which puts in the hash of the present starter.
  edit([&](json& i) { i["starter"] = sha256Hex(newStarter); });
  serveStarter(200, newStarter);

  ASSERT_TRUE(updateRunAt(app_, exe_));

  EXPECT_EQ(test::contentOf(starter_), newStarter);
  EXPECT_EQ(test::contentOf(root_.base() / (std::string(platform::starterName) + ".old")), oldStarter);
  EXPECT_FALSE(srv_.seen().back().hasHeader("Authorization"));
  expectRestartAndQuit(starter_, newStarter);  // the new one ran
}

TEST_F(Update, AStarterThatFailsLeavesThePresentOneAndTheUpdateGoesOn) {
  std::string wanted = test::recordingProgram("the wanted starter");
  struct Case {
    int status;
    std::string body;
  };
  // The first answer is no starter at all; the second has one byte too many and so does not match
  // the hash. In both cases the new version is still installed.
  for (const Case& c : std::initializer_list<Case>{{404, R"({"error":"update.none"})"}, {200, wanted + "#"}}) {
    *quits_ = 0;
    // The record of the round before is removed, or the second round would count two starts. The
    // suffix goes onto a copy, so starter_ keeps its path.
    fs::remove(fs::path(starter_) += ".log");
    std::string present = test::contentOf(starter_);
    offer("1.0", program(5000));
    edit([&](json& i) { i["starter"] = sha256Hex(wanted); });
    serveStarter(c.status, c.body);

    ASSERT_TRUE(updateRunAt(app_, exe_)) << c.status;

    // Shows that the starter was really asked for, so the unchanged file is the result of a
    // refusal.
    EXPECT_EQ(pathsSeen().back(), "/api/launcher/client/starter");
    EXPECT_EQ(test::contentOf(starter_), present);
    EXPECT_FALSE(fs::exists(root_.base() / (std::string(platform::starterName) + ".old")));
    // In the second round 1.0 already exists and is installed over.
    EXPECT_EQ(test::namesIn(root_.base() / "App"), (std::set<std::string>{"0.14.0", "1.0"}));
    expectRestartAndQuit(starter_, present);
  }
}

TEST_F(Update, WithoutStarterTheLoneExecutableIsReplacedAndRestarted) {
  // App/<version>/ without the starter at the data root is no installed
  // layout: the program replaces itself in place.
  fs::remove(starter_);
  std::string newProgram = test::recordingProgram("the new program");
  // The starter is gone by now, so offer finds no file to hash and puts in an empty sum.
  offer("0.14.1", newProgram);

  ASSERT_TRUE(updateRunAt(app_, exe_));

  // The new program stays in the folder 0.14.0: only the file is exchanged, no version folder is
  // made.
  EXPECT_EQ(test::contentOf(exe_), newProgram);
  EXPECT_EQ(test::contentOf(fs::path(exe_) += ".old"), "running program");
  EXPECT_EQ(test::namesIn(root_.base() / "App"), std::set<std::string>{"0.14.0"});
  EXPECT_EQ(test::namesIn(exe_.parent_path()),
            (std::set<std::string>{platform::appExeName, std::string(platform::appExeName) + ".old"}));
  // With no starter to run, the program itself is started again.
  expectRestartAndQuit(exe_, newProgram);
}

// A folder under the .new name stops the new program from being written; one under .old stops the
// present program from being moved aside. Each has content, so it cannot be removed like an empty
// folder.
TEST(ReplaceExecutable, FailuresKeepTheOldProgram) {
  struct Case {
    const char* blocked;  // suffix of a folder with content in the way
    const char* error;    // start of the error; empty: the folder's path
  };
  for (const Case& c : std::initializer_list<Case>{{".new", "Cannot write next to the EXE: "}, {".old", ""}}) {
    test::TempDir dir;
    fs::path exe = dir / "tidewick-app";
    test::writeText(exe, "old program");
    // The suffix is joined to the file name, giving for example tidewick-app.new/keep.
    test::writeText(fs::path(exe) += std::string(c.blocked) + "/keep", "x");

    auto r = replaceExecutable(exe, "new program");
    ASSERT_FALSE(r) << c.blocked;
    EXPECT_TRUE(r.error().text.starts_with(*c.error ? std::string(c.error) : utf8OfPath(dir.path())))
        << r.error().text;
    EXPECT_EQ(test::contentOf(exe), "old program");
    // In the other case the .new name is the blocking folder itself, so only here must it be gone.
    if (std::string(c.blocked) == ".old") {
      EXPECT_FALSE(fs::exists(fs::path(exe) += ".new"));
    }
  }
}

}  // namespace
}  // namespace twk
