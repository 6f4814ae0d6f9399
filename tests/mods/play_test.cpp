#include "kinds/play.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "mods/installed.h"
#include "server/api.h"
#include "server/conf.h"
#include "support/mod_world.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Valheim's folder is known to the launcher's table of games, "4000" is not.
class Play : public testing::Test {
 protected:
  // Only Valheim gets a program to start; the folder of "4000" has none, so a direct start there
  // could not succeed unnoticed.
  void SetUp() override {
    w_.standIn(valheim_ / "valheim.exe");
    w_.installSteam();
  }

  // The callbacks capture the fixture and report success, so a kit must not outlive the test. Any
  // failure a test sees therefore comes from play itself and not from opening or copying.
  StartKit kit() {
    return StartKit{[this](const std::string& url) -> Result<void> {
                      opened_.push_back(url);
                      return {};
                    },
                    [this](const std::string& text) -> Result<void> {
                      copied_.push_back(text);
                      return {};
                    },
                    SteamWait{0, {}, {}}};
  }

  // Each call builds a new kit, but opened_ and copied_ keep growing until a test clears them.
  Result<json> run(const LGame& g) { return play(g, w_.recorder(), kit()); }

  // Must stay above valheim_, whose initialiser asks it for the home folder.
  test::ModWorld w_{{{"892970", "valheim"}, {"4000", "game"}}};
  fs::path valheim_ = w_.home() / "valheim";
  std::vector<std::string> opened_, copied_;
};

TEST_F(Play, StartRules) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  struct Case {
    const char* name;
    std::string steam;
    bool noEac, modded;
    std::string join, address;
    json answer;
    std::vector<std::string> opened, copied;
    std::string started;  // the start logged by the stand-in game, "" for none
  };
  const std::string direct = "valheim.exe [-noeac] app=892970 game=892970 cwd=" + valheim_.string();
  // With noEac, Valheim is started directly even when a join link is given, and the address is
  // copied only if the game is not modded. For "4000" the same flag has no effect: a modded game
  // goes through Steam's run link, otherwise a join link wins over an address. Without a Steam id
  // the join link is used although modded is set.
  const Case cases[] = {
      {"direct start, address copied", "892970", true, false, "steam://connect/x:1", "203.0.113.7:2456",
       {{"started", "noeac"}, {"address", "203.0.113.7:2456"}}, {}, {"203.0.113.7:2456"}, direct},
      {"direct start of a modded game copies nothing", "892970", true, true, "", "203.0.113.7:2456",
       {{"started", "modded"}}, {}, {}, direct},
      {"direct start without an address", "892970", true, false, "", "", {{"started", "modded"}}, {}, {}, direct},
      {"unknown game: no direct start, Steam runs it", "4000", true, true, "", "a:1", {{"started", "modded"}},
       {"steam://run/4000"}, {}, ""},
      {"join link", "4000", false, false, "steam://connect/203.0.113.7:2456/pw", "a:1", {{"started", "steam"}},
       {"steam://connect/203.0.113.7:2456/pw"}, {}, ""},
      {"address to copy", "4000", false, false, "", "a:1", {{"started", "copy"}, {"address", "a:1"}}, {}, {"a:1"},
       ""},
      {"nothing at all", "4000", false, false, "", "", {{"started", "copy"}, {"address", ""}}, {}, {}, ""},
      {"no Steam id: join", "", true, true, "steam://run/1", "", {{"started", "steam"}}, {"steam://run/1"}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The traces add up over calls, so they are emptied before each row; removing a log that does
    // not exist is no error.
    opened_.clear();
    copied_.clear();
    fs::remove(w_.home() / "starts.log");
    LGame g;
    g.id = "srv";
    g.steam = c.steam;
    g.noEac = c.noEac;
    g.modded = c.modded;
    g.join = c.join;
    g.address = c.address;
    auto r = run(g);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, c.answer);
    EXPECT_EQ(opened_, c.opened);
    EXPECT_EQ(copied_, c.copied);
    if (c.started.empty()) {
      EXPECT_FALSE(fs::exists(w_.home() / "starts.log"));
    } else {
      // Steam does not run here, so it is started as well.
      EXPECT_EQ(w_.starts(2),
                (std::vector<std::string>{"steam [-silent] app= game= cwd=" + (w_.home() / "bin").string(), c.started}));
      // A Steam game started outside Steam reads its app id from this file in its working
      // directory. It holds the bare number, with no line break.
      EXPECT_EQ(readFile(valheim_ / "steam_appid.txt").value_or(""), "892970");
      EXPECT_TRUE(test::hasMode(valheim_ / "steam_appid.txt", fs::perms(0644)));
    }
  }
}

TEST_F(Play, LinksFromTheServerReachTheSystemOnlyAsSteamLinks) {
  // Two links have another scheme, two hold a space or a line break, one looks like a command-line
  // option and one has nothing after the scheme. Each must fail with the link quoted in the error.
  for (std::string join : {"file:///etc/passwd", "https://evil.example/x", "steam://connect/a b", "steam://run/1\nls",
                           "--help", "steam://"}) {
    LGame g;
    g.id = "srv";
    g.steam = "4000";
    g.join = join;
    auto r = run(g);
    ASSERT_FALSE(r) << join;
    EXPECT_EQ(r.error().text, "Could not be opened: " + join);
  }
  // A modded start never builds a link from anything but a Steam id.
  for (std::string steam : {"12345678901", "4000/../../x", "4000 -x"}) {
    // One id is eleven digits long; the other two begin with the valid 4000 and go on with a path
    // or an option, so checking only the start of the id would let them through.
    LGame g;
    g.id = "srv";
    g.steam = steam;
    g.modded = true;
    EXPECT_FALSE(run(g)) << steam;
  }
  // opened_ is never cleared in this test, so this covers all nine attempts above.
  EXPECT_TRUE(opened_.empty());
}

// A missing game folder is a successful answer with noGame set, not an error, and nothing is
// started.
TEST_F(Play, NoGameFolderForTheDirectStart) {
  fs::remove_all(valheim_);
  LGame g;
  g.id = "srv";
  g.steam = "892970";
  g.noEac = true;
  auto r = run(g);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (json{{"noGame", true}}));
  EXPECT_EQ(readFile(w_.home() / "starts.log").value_or(""), "");
}

TEST_F(Play, DirectStartFailuresAreAnswered) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  LGame g;
  g.id = "srv";
  g.steam = "892970";
  g.noEac = true;
  g.address = "a:1";

  fs::remove(w_.home() / "bin" / "steam");
  auto r = run(g);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Steam was not found – is Steam installed?");

  w_.installSteam();
  // The folder is still there and only the program is gone, which is an error naming the program
  // rather than the noGame answer.
  fs::remove(valheim_ / "valheim.exe");
  r = run(g);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("valheim.exe"), std::string::npos) << r.error().text;
  EXPECT_TRUE(copied_.empty());  // nothing was started, so nothing is to be pasted
}

TEST_F(Play, DoorComesFirstAndItsFailureStopsEverything) {
  // Another server's mod, which a synchronisation for this one would remove.
  LMod other = w_.mod("Other", "", {{"O/o.txt", "o"}});
  LGame first;
  first.id = "first";
  first.steam = "4000";
  first.mods = {other};
  ASSERT_TRUE(install(first, w_.recorder()));

  LGame g;
  g.id = "gate";
  g.steam = "4000";
  g.door = true;
  g.address = "a:1";
  struct Case {
    int status;
    std::string body;
    // The code of the 403 is turned into a text by errText, while the 401 comes back as the bare
    // word "signed_out".
    std::string error;
  } cases[] = {
      {403, R"({"error":"door.ipv6"})", errText("door.ipv6", 403)},
      {401, R"({"error":"launcher.signed_out"})", "signed_out"},
  };
  for (const auto& c : cases) {
    w_.door(c.status, c.body);
    auto r = run(g);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, c.error);
    EXPECT_EQ(r.error().kind, ErrorKind::plain);
    EXPECT_EQ(loadInstalled("4000").server, "first");
    EXPECT_TRUE(copied_.empty());
  }
  EXPECT_EQ(currentToken(), "");  // the server no longer knew the session

  // Once the door accepts, the same request goes through: the record passes to "gate" and the
  // address is copied.
  w_.door(200, "");
  auto r = run(g);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, (json{{"started", "copy"}, {"address", "a:1"}}));
  EXPECT_EQ(loadInstalled("4000").server, "gate");
  auto seen = w_.server().seen();
  std::vector<std::string> doors;
  for (const auto& s : seen) {
    if (s.path == "/api/launcher/door") doors.push_back(s.body);
  }
  // Two refusals and one acceptance make three requests, each naming the game by its id.
  EXPECT_EQ(doors, std::vector<std::string>(3, R"({"game":"gate"})"));
}

TEST_F(Play, ConnectionFile) {
  fs::path mods = w_.home() / "game" / "Mods";
  // Apart from "Missing", the folders named below exist, so a row without a file was turned down
  // for its name and not for lack of a folder.
  for (const char* f : {"Conn", "Co.nn", "a"}) fs::create_directories(mods / f);
  fs::create_directories(mods / "a" / "b");
  struct Case {
    std::string folder;
    bool connect;
    fs::path written;  // "" for none
  } cases[] = {
      {"Conn", true, mods / "Conn" / "verbinden.txt"},
      {"Conn", false, ""},
      {"Co.nn", true, ""},
      {"a/b", true, ""},
      {"a\\b", true, ""},
      {"Missing", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    LGame g;
    g.id = "srv";
    g.steam = "4000";
    g.connect = c.connect;
    g.connectFolder = c.folder;
    g.address = "203.0.113.7:26900";
    connect7(g);
    // An empty path never exists, so the rows with "" expect false on both sides.
    EXPECT_EQ(fs::exists(c.written), !c.written.empty());
    // Searching the whole Mods tree also finds a file that was written to the wrong folder.
    for (const auto& e : fs::recursive_directory_iterator(mods)) {
      if (e.path().filename() != "verbinden.txt") continue;
      EXPECT_EQ(e.path(), c.written);
      EXPECT_EQ(readFile(e.path()).value_or(""), "203.0.113.7:26900");
      EXPECT_TRUE(test::hasMode(e.path(), fs::perms(0644)));
      // The file must go before the next row: the second one uses "Conn" again and expects no
      // file.
      fs::remove(e.path());
    }
    EXPECT_FALSE(fs::exists(mods / "Missing"));
  }
}

}  // namespace
}  // namespace twk
