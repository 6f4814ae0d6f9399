#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <fstream>
#include <regex>

#include "app/app.h"
#include "app/page.h"
#include "app/rpc.h"
#include "base/files.h"
#include "base/sha256.h"
#include "build_config.h"
#include "configs/cfg_sync.h"
#include "core/i18n.h"
#include "support/env.h"
#include "support/profile_world.h"

namespace twk {
namespace {

// An App whose page is a list of the call texts it was sent.
class Page {
 public:
  Page() : app_(newApp([this](std::string text) {
      std::lock_guard lock(mu_);
      texts_.push_back(std::move(text));
      cv_.notify_all();
    })) {}

  App& app() { return *app_; }

  // The first n call texts, waiting for them to arrive.
  std::vector<std::string> wait(size_t n) {
    std::unique_lock lock(mu_);
    EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return texts_.size() >= n; }));
    return texts_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> texts_;
  std::unique_ptr<App> app_;
};

std::string resolve(long long id, const std::string& err, const std::string& value) {
  return "__goResolve(" + std::to_string(id) + "," + nlohmann::json(err).dump() + "," + value + ")";
}

struct Zeroes {
  std::string text;
  int number;
  bool flag;
  std::map<std::string, std::string> map;
  std::vector<int> list;
  settings record;
};

Answer call(const binding& b, std::vector<std::string> args) { return callBinding(b, args); }

TEST(CallBinding, MissingNullAndEmptyArgumentsAreZeroValues) {
  Zeroes seen;
  auto b = bindCall("goZero", [&](std::string t, int n, bool f, std::map<std::string, std::string> m,
                                  std::vector<int> l, settings s) {
    seen = {t, n, f, m, l, s};
  });
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"null", "", "null"}, {"", "null", "", "", "", ""}}) {
    seen = {"dirty", 7, true, {{"k", "v"}}, {1}, {}};
    seen.record.bigButtons = true;
    auto a = call(b, args);
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.value, "null");
    EXPECT_EQ(seen.text, "");
    EXPECT_EQ(seen.number, 0);
    EXPECT_FALSE(seen.flag);
    EXPECT_TRUE(seen.map.empty());
    EXPECT_TRUE(seen.list.empty());
    EXPECT_EQ(seen.record, settings{});
  }
  // Arguments beyond the declared ones are ignored.
  EXPECT_EQ(call(b, {"\"a\"", "1", "true", "{}", "[2]", "{}", "\"extra\"", "{{{"}).error, "");
  EXPECT_EQ(seen.list, std::vector<int>{2});
}

TEST(CallBinding, OptionalArgumentIsNoneForNullMissingAndEmpty) {
  std::vector<std::optional<std::string>> seen;
  auto b = bindCall("goOpt", [&](std::string, std::optional<std::string> text) { seen.push_back(text); });
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"\"a\"", "null"}, {"\"a\""}, {"\"a\"", ""}, {"\"a\"", "\"\""}, {"\"a\"", "\"x\\ny\""}}) {
    EXPECT_EQ(call(b, args).error, "");
  }
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, std::nullopt, "", "x\ny"}));
  // A value of another type is an undecodable argument, not "none".
  auto wrong = call(b, {"\"a\"", "7"});
  EXPECT_EQ(wrong.error.rfind("goOpt: argument 2: ", 0), 0u) << wrong.error;
  EXPECT_EQ(seen.size(), 5u);
}

TEST(CallBinding, UndecodableArgumentNamesCallAndPosition) {
  bool ran = false;
  auto b = bindCall("goPair", [&](std::string, int) { ran = true; });
  auto a = call(b, {"\"ok\"", "\"seven\""});
  EXPECT_EQ(a.error.rfind("goPair: argument 2: ", 0), 0u) << a.error;
  EXPECT_GT(a.error.size(), std::string("goPair: argument 2: ").size());
  EXPECT_FALSE(ran);
  EXPECT_EQ(call(b, {"{broken"}).error.rfind("goPair: argument 1: ", 0), 0u);
}

TEST(CallBinding, ResultMapping) {
  EXPECT_EQ(call(bindCall("a", [] { return Result<void>{}; }), {}).value, "null");
  auto failing = call(bindCall("b", [] { return Result<void>(fail("no way")); }), {});
  EXPECT_EQ(failing.error, "no way");
  EXPECT_EQ(failing.value, "null");
  EXPECT_EQ(call(bindCall("c", [] { return Result<int>(5); }), {}).value, "5");
  EXPECT_EQ(call(bindCall("d", [] { return Result<int>(fail("bad")); }), {}).error, "bad");
  EXPECT_EQ(call(bindCall("e", [] { return std::string("t\"x"); }), {}).value, R"("t\"x")");
  // Raw answers are placed as they are, key order and spacing included.
  EXPECT_EQ(call(bindCall("f", [] { return RawJson{R"({"b": 1, "a": [2]})"}; }), {}).value, R"({"b": 1, "a": [2]})");
  // A raw argument reaches the operation as its text.
  std::string got;
  call(bindCall("g", [&](RawJson j) { got = j.text; }), {R"({"z":1,"a":2})"});
  EXPECT_EQ(got, R"({"z":1,"a":2})");
}

TEST(CallBinding, FaultGivesInternalErrorCrashEntryAndNextCallWorks) {
  test::DataRoot root;
  int calls = 0;
  auto b = bindCall("goBoom", [&]() -> Result<int> {
    if (++calls == 1) throw std::runtime_error("boom");
    return 42;
  });
  auto first = call(b, {});
  EXPECT_EQ(first.error, "Internal error in goBoom – details in data/logs/crash.txt");
  EXPECT_EQ(call(b, {}).value, "42");

  auto log = readFile(root.data() / "logs" / "crash.txt");
  ASSERT_TRUE(log);
  std::regex entry(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Tidewick 0\.14\.0  goBoom: boom\r\n[^\r\n]+(\r\n[^\r\n]+)*\r\n$)");
  EXPECT_TRUE(std::regex_match(*log, entry)) << *log;

  settings s = getSettings();
  s.lang = "de";
  (void)saveSettings(s, SaveFrom::page);
  auto german = call(bindCall("goBad", []() -> int { throw 17; }), {});
  EXPECT_EQ(german.error, "Interner Fehler in goBad – Details in data/logs/crash.txt");
  auto log2 = readFile(root.data() / "logs" / "crash.txt");
  EXPECT_NE(log2->find("  goBad: unknown failure\r\n"), std::string::npos);
}

TEST(CallBinding, UnwritableCrashLogStillAnswers) {
  test::DataRoot root;
  std::filesystem::remove_all(root.data());
  { std::ofstream(root.data()) << "not a folder"; }
  EXPECT_EQ(call(bindCall("goX", []() -> int { throw std::logic_error("x"); }), {}).error,
            "Internal error in goX – details in data/logs/crash.txt");
}

TEST(Dispatcher, AnswersByNumberInAnyOrder) {
  Page page;
  // The slow call answers only after the fast one has been answered.
  Dispatcher d(page.app(), {bindCall("goSlow",
                                     [&page](std::string s) {
                                       page.wait(1);
                                       return s + "!";
                                     }),
                            bindCall("goFast", [] { return 2; })});
  EXPECT_EQ(d.names(), (std::vector<std::string>{"goSlow", "goFast"}));
  d.call(R"(["goSlow",1,["a"]])");
  d.call(R"(["goFast",2,[]])");
  auto texts = page.wait(2);
  EXPECT_EQ(texts[0], resolve(2, "", "2"));
  EXPECT_EQ(texts[1], resolve(1, "", "\"a!\""));
}

TEST(Dispatcher, AnswersCarryTheCallNumbersOfEveryPageLoadExactly) {
  // The page numbers its calls from a base of its own load, a multiple of
  // 2^21 below 2^52; the answer must name the very number, or the page
  // would not find its call.
  Page page;
  Dispatcher d(page.app(), {bindCall("goOne", [] { return 1; })});
  const long long numbers[] = {1, (1LL << 21) + 1, (1LL << 52) - (1LL << 21) + 1, (1LL << 52) + 5,
                               (1LL << 53) - 1};
  for (long long n : numbers) d.call(R"(["goOne",)" + std::to_string(n) + ",[]]");
  auto texts = page.wait(std::size(numbers));
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> expected;
  for (long long n : numbers) expected.push_back(resolve(n, "", "1"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
}

TEST(Dispatcher, UnknownCallAndMalformedRequests) {
  Page page;
  Dispatcher d(page.app(), {bindCall("goOne", [] { return 1; })});
  d.call("not json");
  d.call(R"(["goOne"])");
  d.call(R"(["goNope",9,[1,2]])");
  EXPECT_EQ(page.wait(1)[0], resolve(9, "unknown call: goNope", "null"));
}

TEST(CallTable, StateSettingsAndChanges) {
  test::DataRoot root;
  Page page;
  Dispatcher d(page.app(), callTable(page.app()));
  EXPECT_EQ(d.names(), (std::vector<std::string>{"goState", "goServerSet", "goLogin", "goLoginAbort", "goLogout",
                                                 "goMe", "goGames", "goNews", "goNewsSave", "goNewsDelete", "goOpen",
                                                 "goSettings", "goSettingsSave", "goUpdateInfo", "goUpdateRun",
                                                 "goClipboardWrite", "goChanges", "goModsPlan", "goPlay", "goInstall",
                                                 "goBanner", "goShop", "goCfgList", "goCfgRead", "goCfgSave",
                                                 "goCfgReset", "goSetGameDir"}));
  d.call(R"(["goState",1,[]])");
  auto state = page.wait(1)[0];
  auto j = nlohmann::json::parse(state.substr(state.find(",\"\",") + 4, state.size() - state.find(",\"\",") - 5));
  EXPECT_EQ(j["version"], "0.14.0");
  EXPECT_EQ(j["lang"], "en");
  EXPECT_EQ(j["server"], "");
  EXPECT_EQ(j["signedIn"], false);
  EXPECT_EQ(j["settings"]["fontScale"], 100);

  // A save with the whole record missing stores the validated zero record.
  d.call(R"(["goSettingsSave",2,[]])");
  auto saved = page.wait(2)[1];
  EXPECT_NE(saved.find(R"("fontScale":100)"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("bigButtons":false)"), std::string::npos) << saved;
  d.call(R"(["goSettingsSave",3,[{"lang":7}]])");
  EXPECT_NE(page.wait(3)[2].find("goSettingsSave: argument 1: "), std::string::npos);

  d.call(R"(["goChanges",4,[]])");
  EXPECT_EQ(page.wait(4)[3], "__goResolve(4,\"\"," + std::string(changesJSON()) + ")");
}

// The config calls take the game record first, as the page passes it, and a
// null whole text means the values are written.
TEST(CallTable, ConfigCallsInThePagesArgumentOrder) {
  test::ProfileWorld world;
  const std::string server = "[Look]\r\nGlow = Amber\r\n";
  LCfg cfg = world.cfg("skaldwright.betterportals.cfg", server, true);
  const std::string game = nlohmann::json{{"id", "vh-main"},
                                          {"ts", nlohmann::json::array()},
                                          {"cfgs", {{{"name", cfg.name}, {"sha", cfg.sha}, {"size", cfg.size}, {"free", true}}}}}
                               .dump();
  const std::string name = nlohmann::json(cfg.name).dump();
  const auto path = cfgPath("vh-main", cfg.name);
  test::writeText(path, server);

  auto app = newApp([](std::string) {});
  auto table = callTable(*app);
  auto run = [&](const std::string& call, std::vector<std::string> args) {
    for (const binding& b : table) {
      if (b.name == call) return callBinding(b, args);
    }
    ADD_FAILURE() << "no call " << call;
    return Answer{"missing", "null"};
  };

  auto list = run("goCfgList", {game});
  EXPECT_EQ(list.error, "");
  EXPECT_EQ(nlohmann::json::parse(list.value),
            nlohmann::json::parse(R"([{"name":"skaldwright.betterportals.cfg","free":true,"have":true,"changed":false}])"));
  auto read = run("goCfgRead", {game, name});
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(nlohmann::json::parse(read.value)["entries"][0]["value"], "Amber");

  EXPECT_EQ(run("goCfgSave", {game, name, R"({"Look\u0000Glow":"Green"})", "null"}).error, "");
  EXPECT_EQ(test::contentOf(path), "[Look]\r\nGlow = Green\r\n");
  // Without values and whole text the file is written as it stands.
  EXPECT_EQ(run("goCfgSave", {game, name}).error, "");
  EXPECT_EQ(test::contentOf(path), "[Look]\r\nGlow = Green\r\n");
  EXPECT_EQ(run("goCfgSave", {game, name, "{}", R"("[Look]\nGlow = Blue\n")"}).error, "");
  EXPECT_EQ(test::contentOf(path), "[Look]\nGlow = Blue\n");

  EXPECT_EQ(run("goCfgReset", {game, name}).error, "");
  EXPECT_EQ(test::contentOf(path), server);
  EXPECT_EQ(run("goCfgRead", {game, R"("other.cfg")"}).error, "This config does not exist on the server (any more)");
}

TEST(RpcShim, DefinesEveryNameInOrder) {
  auto s = rpcShim({"goA", "goB"}, "window.__goCall");
  EXPECT_EQ(s.rfind("<script>", 0), 0u);
  EXPECT_NE(s.find(R"(["goA","goB"].forEach)"), std::string::npos);
  EXPECT_NE(s.find("window.__goCall(name,id,args)"), std::string::npos);
}

}  // namespace
}  // namespace twk
