// The call bridge end to end on Windows, without a window: the real call
// table against the demo community server (started on the build machine by
// scripts/windows-tests and named in TWK_DEMO_SERVER), with a Windows-shaped
// fake Steam made here: Steam's registry values, a Steam root and a second
// library with their manifests, game folders, a steam:// link handler, and
// stand-ins for steam.exe, the games, tasklist.exe and the browser that
// record how they were started (tests/support/windows_stand_in.cpp).
//
// The sign-in goes the member's way: the launcher hands the sign-in page to
// the shell, the stand-in browser registered for http follows the demo
// server's redirect back to the launcher's loopback receiver.
//
// The registry values and link handlers are the prefix's own, so this suite
// runs alone (ctest runs it serially); each game's test starts with Steam
// not running and its own records cleared.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/rpc.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/utf8.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/download.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/recording_program.h"
#include "support/temp_dir.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// --- the registry ---------------------------------------------------------

// One string value of the registry, set while it lives and put back as it
// was at its end; the keys it had to make go again with everything below.
class RegString {
 public:
  RegString(HKEY root, std::wstring key, std::wstring name, const std::string& value)
      : root_(root), key_(std::move(key)), name_(std::move(name)) {
    // The outermost key that is missing, if any, is the one this makes.
    for (size_t end = key_.find(L'\\');; end = key_.find(L'\\', end + 1)) {
      std::wstring part = key_.substr(0, end);
      HKEY h = nullptr;
      if (RegOpenKeyExW(root_, part.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        made_ = part;
        break;
      }
      RegCloseKey(h);
      if (end == std::wstring::npos) break;
    }
    HKEY h = nullptr;
    LSTATUS rc = RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &h, nullptr);
    EXPECT_EQ(rc, ERROR_SUCCESS) << narrow(key_);
    if (rc != ERROR_SUCCESS) return;
    DWORD type = 0, size = 0;
    if (made_.empty() && RegQueryValueExW(h, name_.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::vector<BYTE> bytes(size);
      if (RegQueryValueExW(h, name_.c_str(), nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS) {
        bytes.resize(size);
        old_ = std::pair{type, std::move(bytes)};
      }
    }
    std::wstring wide = widen(value);
    rc = RegSetValueExW(h, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(rc, ERROR_SUCCESS) << narrow(key_);
    RegCloseKey(h);
  }
  ~RegString() {
    if (!made_.empty()) {
      RegDeleteTreeW(root_, made_.c_str());
      return;
    }
    HKEY h = nullptr;
    if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) return;
    if (old_) {
      RegSetValueExW(h, name_.c_str(), 0, old_->first, old_->second.data(), static_cast<DWORD>(old_->second.size()));
    } else {
      RegDeleteValueW(h, name_.c_str());
    }
    RegCloseKey(h);
  }
  RegString(const RegString&) = delete;
  RegString& operator=(const RegString&) = delete;

 private:
  HKEY root_;
  std::wstring key_, name_, made_;
  std::optional<std::pair<DWORD, std::vector<BYTE>>> old_;
};

// --- the fake Steam world -------------------------------------------------

fs::path standIn() { return pathFromUtf8(TWK_STAND_IN_BIN); }

std::string quoted(const fs::path& p) { return "\"" + utf8OfPath(p) + "\""; }

std::string withSlashes(std::string s) {
  for (auto& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::string doubledBackslashes(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

// Whether ready() comes true within 30 s.
template <typename F>
bool eventually(F ready) {
  auto end = std::chrono::steady_clock::now() + 30s;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The records once there are at least n; programs the shell starts run on
// by themselves, so their records come a little later.
std::vector<json> waitForRecords(const fs::path& log, size_t n) {
  eventually([&] { return test::jsonLinesIn(log).size() >= n; });
  return test::jsonLinesIn(log);
}

// A Steam installation as Windows has it: the registry names Steam's
// program and root (with forward slashes, as Steam writes them); the root's
// library list names a second library; each game has its manifest and
// folder; steam:// links and web links go to stand-ins; tasklist.exe on
// PATH is a stand-in. Every folder name holds non-ASCII letters, as the
// members' folders do.
struct SteamWorld {
  test::TempDir tmp;
  fs::path top = tmp / pathFromUtf8("Spiele ä");
  fs::path steam = top / "Steam";
  fs::path library = top / pathFromUtf8("Bibliothek ö 日本");
  fs::path bin = top / "bin";
  fs::path valheim = steam / "steamapps" / "common" / "Valheim";
  fs::path sevenDays = library / "steamapps" / "common" / "7 Days To Die";
  fs::path conan = library / "steamapps" / "common" / "Conan Exiles";
  fs::path root = top / pathFromUtf8("Tidewick ö");  // the launcher's data root

  std::vector<std::unique_ptr<RegString>> reg;
  std::optional<test::ScopedEnv> path, anyUrl;

  SteamWorld() {
    auto program = [](const fs::path& dir, const char* name) {
      fs::create_directories(dir);
      fs::copy_file(standIn(), dir / name, fs::copy_options::overwrite_existing);
    };
    program(steam, "steam.exe");
    program(valheim, "valheim.exe");
    program(sevenDays, "7DaysToDie.exe");
    program(sevenDays, "7DaysToDie_EAC.exe");
    program(bin, "tasklist.exe");
    program(bin, "browser.exe");
    test::writeText(conan / "ConanSandbox.exe", "the game");

    auto manifest = [](const fs::path& lib, const std::string& app, const std::string& dir) {
      test::writeText(lib / "steamapps" / pathFromUtf8("appmanifest_" + app + ".acf"),
                      "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app + "\"\n\t\"installdir\"\t\t\"" + dir + "\"\n}\n");
    };
    manifest(steam, "892970", "Valheim");
    manifest(library, "251570", "7 Days To Die");
    manifest(library, "440900", "Conan Exiles");
    test::writeText(steam / "steamapps" / "libraryfolders.vdf",
                    "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + doubledBackslashes(utf8OfPath(steam)) +
                        "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + doubledBackslashes(utf8OfPath(library)) +
                        "\"\n\t}\n}\n");

    auto set = [&](HKEY rootKey, const wchar_t* key, const wchar_t* name, const std::string& value) {
      reg.push_back(std::make_unique<RegString>(rootKey, key, name, value));
    };
    set(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamExe", withSlashes(utf8OfPath(steam / "steam.exe")));
    set(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", withSlashes(utf8OfPath(steam)));
    // Steam's own link handler, as Steam registers it.
    set(HKEY_CLASSES_ROOT, L"steam", L"", "URL:steam protocol");
    set(HKEY_CLASSES_ROOT, L"steam", L"URL Protocol", "");
    set(HKEY_CLASSES_ROOT, L"steam\\shell\\open\\command", L"", quoted(steam / "steam.exe") + " -- \"%1\"");
    for (const wchar_t* scheme : {L"http", L"https"}) {
      set(HKEY_CLASSES_ROOT, (std::wstring(scheme) + L"\\shell\\open\\command").c_str(), L"",
          quoted(bin / "browser.exe") + " \"%1\"");
    }
    path.emplace("PATH", utf8OfPath(bin) + ";" + platform::envVar("PATH").value_or(""));
    // The demo server's package host speaks plain http on loopback.
    anyUrl.emplace("TWK_TEST_ANYURL", "1");
    fs::create_directories(root / "data");
  }

  ~SteamWorld() {
    // The registry as it was, in the reverse order of the setting: a value is
    // put back before the key that was made for it goes.
    while (!reg.empty()) reg.pop_back();
  }

  // Steam not running and no records: how each game's test begins.
  void reset() const {
    std::error_code ec;
    fs::remove(steam / "steam.running", ec);
    for (const fs::path& dir : {steam, valheim, sevenDays, bin}) {
      for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".log") fs::remove(e.path(), ec);
      }
    }
  }

  fs::path log(const fs::path& program) const {
    return program.parent_path() / (program.filename().wstring() + L".log");
  }
};

// --- the page's side of the bridge ----------------------------------------

// An App and its call table as the window binds them, with a page that
// keeps what the program evaluates in it: the answers by call number and
// the progress events in order.
class Page {
 public:
  Page() : app_(newApp([this](std::string text) { take(std::move(text)); })), bridge_(*app_, callTable(*app_)) {}

  // Calls the page function name with the JSON texts args, as the page's
  // promise function does, and waits for its answer.
  Answer call(const std::string& name, const std::vector<std::string>& args, std::chrono::seconds limit = 120s) {
    long long id = 0;
    {
      std::lock_guard lock(mu_);
      id = ++next_;
    }
    std::string request = "[" + json(name).dump() + "," + std::to_string(id) + ",[";
    for (size_t i = 0; i < args.size(); ++i) request += (i ? "," : "") + args[i];
    bridge_.call(request + "]]");
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, limit, [&] { return answers_.count(id) > 0; })) {
      return {name + ": no answer within " + std::to_string(limit.count()) + " s", "null"};
    }
    return answers_[id];
  }

  // The answer's value; a failed call fails the test.
  json ok(const std::string& name, const std::vector<std::string>& args = {}) {
    Answer a = call(name, args);
    EXPECT_EQ(a.error, "") << name;
    return json::parse(a.value);
  }

  // The progress events sent since the last take.
  std::vector<json> takeEvents() {
    std::lock_guard lock(mu_);
    return std::exchange(events_, {});
  }

 private:
  void take(std::string text) {
    auto args = [&](std::string_view fn) {
      return json::parse("[" + text.substr(fn.size(), text.size() - fn.size() - 1) + "]");
    };
    std::lock_guard lock(mu_);
    if (text.rfind("__goResolve(", 0) == 0) {
      json a = args("__goResolve(");
      answers_[a[0].get<long long>()] = Answer{a[1].get<std::string>(), a[2].dump()};
    } else if (text.rfind("modProgress(", 0) == 0) {
      events_.push_back(args("modProgress(")[0]);
    } else {
      ADD_FAILURE() << "unexpected page call: " << text;
    }
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  long long next_ = 0;
  std::map<long long, Answer> answers_;
  std::vector<json> events_;
  std::unique_ptr<App> app_;
  Dispatcher bridge_;
};

// --- the suite --------------------------------------------------------------

std::vector<std::string> foldersOf(const json& mods) {
  std::vector<std::string> out;
  for (const auto& m : mods) out.push_back(m["folder"]);
  return out;
}

class BridgeOnWindows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = platform::envVar("TWK_DEMO_SERVER").value_or("");
    world_ = new SteamWorld;
    previousRoot_ = baseDir();
    setBaseDir(world_->root);
    test::writeText(world_->root / "data" / "settings.json", R"({"lang":"en"})");
    loadSettings();
    // Calls that might still run at the end hold the App, as in the
    // program, so the page lives until the process ends.
    page_ = new Page;
  }

  static void TearDownTestSuite() {
    setBaseDir(previousRoot_);
    delete world_;
    world_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(server_.empty()) << "TWK_DEMO_SERVER is not set: scripts/windows-tests starts the demo server "
                                     "(tidewick-devserver --auto-login player) and names its address there";
    world_->reset();
  }

  // Signs in unless the session is there already.
  static void signIn() {
    if (page_->ok("goState")["signedIn"] == true) return;
    page_->ok("goServerSet", {json(server_).dump()});
    page_->ok("goLogin");
  }

  // The demo server's game records by id, as goGames answers them.
  static std::map<std::string, json> games() {
    std::map<std::string, json> out;
    for (const auto& g : page_->ok("goGames")) out[g["id"]] = g;
    return out;
  }

  static fs::path data() { return world_->root / "data"; }

  static std::string server_;
  static SteamWorld* world_;
  static Page* page_;
  static fs::path previousRoot_;
};

std::string BridgeOnWindows::server_;
SteamWorld* BridgeOnWindows::world_ = nullptr;
Page* BridgeOnWindows::page_ = nullptr;
fs::path BridgeOnWindows::previousRoot_;

// The install's events: a plan (the last one) with a row for each of the
// listed mods and their bytes as the total; each mod received whole and
// done once.
void expectInstallEvents(const std::vector<json>& events, const json& mods) {
  json plan;
  std::vector<std::string> done;
  std::map<std::string, int> lastOne;
  for (const auto& e : events) {
    if (e["step"] == "plan") plan = e;
    if (e["step"] == "done") done.push_back(e["key"]);
    if (e["step"] == "load") lastOne[e["key"]] = e["one"];
  }
  ASSERT_TRUE(plan.is_object()) << "no plan among " << json(events).dump();
  int64_t total = 0;
  for (const auto& m : mods) total += m["size"].get<int64_t>();
  EXPECT_EQ(plan["mods"].size(), mods.size());
  EXPECT_EQ(plan["total"], total);
  EXPECT_EQ(done.size(), mods.size());
  EXPECT_EQ(std::set<std::string>(done.begin(), done.end()).size(), mods.size());
  for (const auto& [key, one] : lastOne) EXPECT_EQ(one, 100) << key;
}

// A second run finds everything in place: plans with every row kept and
// nothing to load, no download.
void expectNothingLoaded(const std::vector<json>& events) {
  ASSERT_FALSE(events.empty());
  for (const auto& e : events) {
    EXPECT_NE(e["step"], "load") << e.dump();
    if (e["step"] != "plan") continue;
    EXPECT_EQ(e["total"], 0) << e.dump();
    for (const auto& row : e["mods"]) EXPECT_EQ(row["have"], true) << e.dump();
  }
}

TEST_F(BridgeOnWindows, SignsInThroughTheSystemsBrowser) {
  EXPECT_EQ(page_->ok("goServerSet", {json(server_).dump()}), nullptr);
  if (page_->ok("goState")["signedIn"] == true) page_->ok("goLogout");
  EXPECT_EQ(page_->call("goMe", {}).error, "signed_out");

  json me = page_->ok("goLogin");
  EXPECT_EQ(me["role"], "player");
  json state = page_->ok("goState");
  EXPECT_EQ(state["server"], server_);
  EXPECT_EQ(state["signedIn"], true);
  EXPECT_EQ(page_->ok("goMe"), me);

  // The shell handed the sign-in page to the browser registered for http,
  // which followed the server's redirect to the launcher's receiver.
  auto opened = waitForRecords(world_->log(world_->bin / "browser.exe"), 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["args"].size(), 1u);
  EXPECT_EQ(opened[0]["args"][0].get<std::string>().rfind(server_ + "/login/launcher?port=", 0), 0u) << opened[0];
  EXPECT_EQ(opened[0]["status"], 200);
  // The session is kept for the next start.
  EXPECT_TRUE(fs::exists(data() / "session.bin"));
}

// Conan Exiles: plain mods into the game folder (one flat, with a backup of
// the game's own file), the join link through Steam's link handler.
TEST_F(BridgeOnWindows, PlainModsInstallAndJoinThroughSteamsLink) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  json game = games().at("conan-isle");
  const fs::path dir = world_->conan;
  const fs::path ini = dir / "ConanSandbox" / "Config" / "DefaultGlimmer.ini";
  const std::string original = "[Glimmer]\r\nServerName=the game's own\r\n";
  test::writeText(ini, original);

  json plan = page_->ok("goModsPlan", {game.dump()});
  EXPECT_EQ(plan["gameDir"], utf8OfPath(dir));
  EXPECT_EQ(plan["load"], game["mods"].size());
  EXPECT_EQ(plan["noGame"], false);

  EXPECT_EQ(page_->ok("goInstall", {game.dump()}), (json{{"installed", game["mods"].size()}}));
  expectInstallEvents(page_->takeEvents(), game["mods"]);

  // The record names the server, its mods in order and every file written
  // (absolute paths), and the game's own file that was saved first.
  json rec = json::parse(test::contentOf(data() / "mods-440900.json"));
  EXPECT_EQ(rec["server"], "conan-isle");
  EXPECT_EQ(rec["app"], "440900");
  EXPECT_EQ(foldersOf(rec["mods"]), foldersOf(game["mods"]));
  std::map<std::string, std::vector<std::string>> files;
  for (const auto& m : rec["mods"]) {
    for (const auto& f : m["files"]) {
      EXPECT_TRUE(fs::is_regular_file(pathFromUtf8(f.get<std::string>()))) << f;
      files[m["folder"]].push_back(f);
    }
  }
  EXPECT_EQ(files["GlimmerCore"],
            (std::vector<std::string>{utf8OfPath(ini),
                                      utf8OfPath(dir / "ConanSandbox" / "Content" / "Movies" / "glimmer_intro.bk2")}));
  EXPECT_EQ(files["Pippi"], std::vector<std::string>{utf8OfPath(dir / "Mods" / "Pippi" / "Pippi.pak")});
  EXPECT_EQ(files["EmberLights"],
            std::vector<std::string>{utf8OfPath(dir / "Mods" / "EmberLights" / "EmberLights.pak")});
  EXPECT_EQ(rec["mods"][0]["backup"], json::array({utf8OfPath(ini)}));
  EXPECT_FALSE(fs::exists(dir / "readme.txt"));  // a top-level file of a flat archive stays out
  EXPECT_NE(test::contentOf(ini), original);
  EXPECT_EQ(test::contentOf(backupPath(ini)), original);
  EXPECT_EQ(page_->ok("goModsPlan", {game.dump()})["ready"], true);

  EXPECT_EQ(page_->ok("goPlay", {game.dump()}), (json{{"started", "steam"}}));
  expectNothingLoaded(page_->takeEvents());
  // The shell handed the join link to Steam's program, as Steam's own
  // handler is registered.
  auto steam = waitForRecords(world_->log(world_->steam / "steam.exe"), 1);
  ASSERT_EQ(steam.size(), 1u);
  EXPECT_EQ(steam[0]["args"], json::array({"--", game["join"]}));
}

// 7 Days to Die: the game-folder mod in the game folder, the others in the
// server's profile; foreign mods put aside on request; a running Steam found
// through tasklist; the game started with the profile as its user data
// folder.
TEST_F(BridgeOnWindows, SevenDaysToDieProfileInstallAndStart) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  json game = games().at("7d-horde");
  const fs::path dir = world_->sevenDays;
  const fs::path profile = data() / "profiles7" / "7d-horde";
  test::writeText(dir / "Mods" / "0_TFP_Harmony" / "ModInfo.xml", "vanilla");
  test::writeText(dir / "Mods" / pathFromUtf8("Alte Mod ü") / "ModInfo.xml", "foreign");

  json plan = page_->ok("goModsPlan", {game.dump()});
  EXPECT_EQ(plan["gameDir"], utf8OfPath(dir));
  EXPECT_EQ(plan["load"], game["mods"].size());

  EXPECT_EQ(page_->ok("goInstall", {game.dump()}), (json{{"installed", game["mods"].size()}}));
  json gameMods = json::array(), profileMods = json::array();
  for (const auto& m : game["mods"]) (m["target"] == "game" ? gameMods : profileMods).push_back(m);
  ASSERT_FALSE(gameMods.empty());
  ASSERT_FALSE(profileMods.empty());
  auto events = page_->takeEvents();
  std::vector<size_t> plannedRows;
  for (const auto& e : events) {
    if (e["step"] == "plan") plannedRows.push_back(e["mods"].size());
  }
  // One plan for the game folder's part, one for the profile's.
  EXPECT_EQ(plannedRows, (std::vector<size_t>{gameMods.size(), profileMods.size()}));

  json gameRec = json::parse(test::contentOf(data() / "mods-251570.json"));
  EXPECT_EQ(gameRec["server"], "7d-horde");
  EXPECT_EQ(foldersOf(gameRec["mods"]), foldersOf(gameMods));
  for (const auto& f : gameRec["mods"][0]["files"]) {
    const fs::path p = pathFromUtf8(f.get<std::string>());
    EXPECT_TRUE(fs::is_regular_file(p)) << f;
    EXPECT_EQ(p.parent_path().parent_path().parent_path(), dir) << f;  // flat: <game>\Data\<kind>\<file>
  }
  EXPECT_FALSE(fs::exists(dir / "README.txt"));
  json profRec = json::parse(test::contentOf(profile / "twk-mods.json"));
  EXPECT_EQ(profRec["server"], "7d-horde");
  EXPECT_EQ(profRec["app"], "251570");
  EXPECT_EQ(foldersOf(profRec["mods"]), foldersOf(profileMods));
  for (const auto& m : profRec["mods"]) {
    ASSERT_FALSE(m["files"].empty());
    for (const auto& f : m["files"]) {
      const std::string file = f;
      EXPECT_EQ(file.rfind(utf8OfPath(profile / "Mods" / pathFromUtf8(m["folder"].get<std::string>())) + "\\", 0), 0u)
          << f;
      EXPECT_TRUE(fs::is_regular_file(pathFromUtf8(file))) << f;
    }
  }
  EXPECT_EQ(page_->ok("goModsPlan", {game.dump()})["ready"], true);

  // A foreign mod in the game's own Mods folder stops the start; nothing is
  // started until the player agrees to put it aside.
  EXPECT_EQ(page_->ok("goPlay", {game.dump()}), (json{{"foreignMods", json::array({"Alte Mod ü"})}}));
  page_->takeEvents();
  EXPECT_FALSE(fs::exists(world_->log(dir / "7DaysToDie.exe")));
  EXPECT_FALSE(fs::exists(world_->log(world_->steam / "steam.exe")));

  // Steam runs already, as it mostly does on a member's PC: tasklist says so,
  // and Steam is neither started again nor waited for.
  const fs::path steamLog = world_->log(world_->steam / "steam.exe");
  ASSERT_TRUE(platform::startProgram({{utf8OfPath(world_->steam / "steam.exe"), "-member"}, world_->steam, {}}));
  ASSERT_TRUE(eventually([&] { return fs::exists(world_->steam / "steam.running"); }));

  game["clearMods"] = true;
  EXPECT_EQ(page_->ok("goPlay", {game.dump()}), (json{{"started", "profile"}}));
  expectNothingLoaded(page_->takeEvents());
  const fs::path aside = dir / pathFromUtf8("Mods (von Tidewick weggeräumt)") / pathFromUtf8("Alte Mod ü");
  EXPECT_EQ(test::contentOf(aside / "ModInfo.xml"), "foreign");
  EXPECT_EQ(test::namesIn(dir / "Mods"), (std::set<std::string>{"0_TFP_Harmony"}));
  EXPECT_EQ(
      test::contentOf(profile / "Mods" / pathFromUtf8(game["connectFolder"].get<std::string>()) / "verbinden.txt"),
      game["address"].get<std::string>());

  auto steam = test::jsonLinesIn(steamLog);
  ASSERT_EQ(steam.size(), 1u);
  EXPECT_EQ(steam[0]["args"], json::array({"-member"}));
  auto asked = test::jsonLinesIn(world_->log(world_->bin / "tasklist.exe"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["args"], json::array({"/FI", "IMAGENAME eq steam.exe", "/NH"}));

  // The server runs without EasyAntiCheat: the game itself, not its
  // EasyAntiCheat starter, with the profile and Steam's ids.
  auto started = waitForRecords(world_->log(dir / "7DaysToDie.exe"), 1);
  EXPECT_FALSE(fs::exists(world_->log(dir / "7DaysToDie_EAC.exe")));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["args"], json::array({"-UserDataFolder=" + utf8OfPath(profile), "-noeac"}));
  EXPECT_EQ(started[0]["cwd"], utf8OfPath(dir));
  EXPECT_EQ(started[0]["SteamAppId"], "251570");
  EXPECT_EQ(started[0]["SteamGameId"], "251570");
  EXPECT_EQ(test::contentOf(dir / "steam_appid.txt"), "251570");
}

// Valheim: the profile with BepInEx and every package, the config files,
// Doorstop placed switched off in the Valheim folder; the launch hands
// Steam the Doorstop arguments and writes the connection plug-in's files.
TEST_F(BridgeOnWindows, ValheimProfileInstallAndLaunchThroughSteam) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  json game = games().at("vh-main");
  const fs::path dir = world_->valheim;
  const fs::path profile = data() / "profiles" / "vh-main";

  json plan = page_->ok("goModsPlan", {game.dump()});
  EXPECT_EQ(plan["gameDir"], utf8OfPath(dir));
  EXPECT_EQ(plan["load"], game["ts"].size());

  EXPECT_EQ(page_->ok("goInstall", {game.dump()}), (json{{"installed", 0}}));
  expectInstallEvents(page_->takeEvents(), game["ts"]);

  // The state names every package at its version and every config at the
  // server's hash.
  json state = json::parse(test::contentOf(profile / "tidewick.json"));
  json pkgs = json::object(), cfgs = json::object();
  for (const auto& p : game["ts"])
    pkgs[p["owner"].get<std::string>() + "-" + p["name"].get<std::string>()] = p["version"];
  for (const auto& c : game["cfgs"]) {
    cfgs[c["name"].get<std::string>()] = c["sha"];
    EXPECT_TRUE(fs::is_regular_file(profile / "BepInEx" / "config" / pathFromUtf8(c["name"].get<std::string>()))) << c;
  }
  EXPECT_EQ(state["pkgs"], pkgs);
  EXPECT_EQ(state["cfgs"], cfgs);
  for (const fs::path& p : {fs::path("BepInEx") / "core" / "BepInEx.Preloader.dll",
                            fs::path("BepInEx") / "plugins" / "ValheimModding-Jotunn" / "Jotunn.dll",
                            fs::path("BepInEx") / "patchers" / "Skaldwright-LoadFix" / "LoadFix.Patcher.dll",
                            fs::path("unstripped_corlib") / "mscorlib.dll"}) {
    EXPECT_TRUE(fs::is_regular_file(profile / p)) << p;
  }
  EXPECT_EQ(test::contentOf(dir / "winhttp.dll"), test::contentOf(profile / "winhttp.dll"));
  EXPECT_EQ(test::contentOf(dir / "doorstop_config.ini"),
            "# written by Tidewick: off here – Tidewick switches BepInEx on when it starts Valheim with a profile\n"
            "[General]\nenabled = false\n\n[UnityDoorstop]\nenabled=false\n");
  EXPECT_EQ(page_->ok("goModsPlan", {game.dump()})["ready"], true);

  EXPECT_EQ(page_->ok("goPlay", {game.dump()}), (json{{"started", "profile"}}));
  expectNothingLoaded(page_->takeEvents());

  // Steam's program, in its folder, starts Valheim with Doorstop switched on
  // for this start and pointed at the profile.
  const std::string target = utf8OfPath(profile / "BepInEx" / "core" / "BepInEx.Preloader.dll");
  const std::string corlib = utf8OfPath(profile / "unstripped_corlib");
  auto steam = waitForRecords(world_->log(world_->steam / "steam.exe"), 1);
  ASSERT_EQ(steam.size(), 1u);
  EXPECT_EQ(steam[0]["args"], json::array({"-applaunch", "892970", "--doorstop-enable", "true", "--doorstop-target",
                                           target, "--doorstop-enabled", "true", "--doorstop-target-assembly", target,
                                           "--mono-dll-search-path-override", corlib,
                                           "--doorstop-mono-dll-search-path-override", corlib}));
  EXPECT_EQ(steam[0]["cwd"], utf8OfPath(world_->steam));
  EXPECT_FALSE(fs::exists(world_->log(world_->bin / "tasklist.exe")));  // no wait for Steam here

  // The connection plug-in's files, with the banner as the server's icon.
  const fs::path cfgDir = profile / "BepInEx" / "config";
  const std::string address = game["address"], password = game["password"];
  EXPECT_EQ(test::contentOf(cfgDir / "Harborcall.cfg"),
            "# written by Tidewick at every start\r\nserver=" + address + "\r\npassword=" + password + "\r\n");
  const std::string banner = page_->ok("goBanner", {game["id"].dump(), game["banner"].dump()}).get<std::string>();
  const std::string ext = banner.rfind("data:image/png;", 0) == 0 ? ".png" : ".jpg";
  EXPECT_EQ(test::contentOf(cfgDir / "Harborcall-server.txt"),
            "# written by Tidewick at every start (Harborcall's server window)\r\nlang=en\r\n" +
                game["label"].get<std::string>() + "\t" + address + "\t" + password + "\t1\tHarborcall-icons/server" +
                ext + "\r\n");
  EXPECT_EQ(test::contentOf(cfgDir / "Harborcall-icons" / ("server" + ext)),
            unbase64(banner.substr(banner.find(";base64,") + 8)).value_or("<not base64>"));
}

}  // namespace
}  // namespace twk
