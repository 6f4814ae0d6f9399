/*
 * Checks what happens between the choice of a game and its start in Steam. prepareConnect turns
 * the game's address, password, label and banner into the files Harborcall reads, and clears them
 * when there is nothing to connect to. playTS synchronises the profile, prepares those files and
 * hands Steam the Doorstop arguments. The tests compare complete file contents and the complete
 * argument list, so any change in format shows up here.
 */
#include <gtest/gtest.h>

#include "base/files.h"
#include "core/i18n.h"
#include "profiles/profile_state.h"
#include "profiles/valheim_launch.h"
#include "support/env.h"
#include "support/profile_world.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Connect : public testing::Test {
 protected:
  LGame game(const std::string& bannerVersion) {
    LGame g;
    g.id = "vh-main";
    g.label = "Main world";
    g.address = "1.2.3.4:2456";
    g.password = "secret";
    g.connect = true;
    // The banner cache keeps one picture per game and banner version.
    g.banner = bannerVersion;
    return g;
  }
  // The folder is otherwise empty in these tests, so listing it shows whether anything of an
  // earlier start was left behind.
  fs::path cfg() const { return w_.prof("vh-main") / "BepInEx/config"; }

  test::ProfileWorld w_;
};

TEST_F(Connect, FilesForAConnectingGame) {
  const std::string png = "\x89PNG\r\n\x1a\nbanner";
  w_.banner("image/png", png);
  LGame g = game("png");
  // Blanks at the ends are cut off. A tab inside a value becomes a space, because tabs separate
  // the fields of Harborcall-server.txt and one in the password or label would shift those after
  // it.
  g.address = " 1.2.3.4:2456\t\n";
  g.password = "pa\tss word ";
  g.label = "Main\tworld";
  ASSERT_TRUE(prepareConnect(w_.prof("vh-main"), g));

  EXPECT_EQ(test::contentOf(cfg() / "Harborcall.cfg"),
            "# written by Tidewick at every start\r\nserver=1.2.3.4:2456\r\npassword=pa ss word\r\n");
  EXPECT_EQ(test::contentOf(cfg() / "Harborcall-server.txt"),
            "# written by Tidewick at every start (Harborcall's server window)\r\nlang=en\r\n"
            "Main world\t1.2.3.4:2456\tpa ss word\t1\tHarborcall-icons/server.png\r\n");
  EXPECT_EQ(test::contentOf(cfg() / "Harborcall-icons/server.png"), png);
  // Both text files contain the password, so only the owner may read them. The picture needs no
  // such limit.
  EXPECT_TRUE(test::hasMode(cfg() / "Harborcall.cfg", fs::perms(0600)));
  EXPECT_TRUE(test::hasMode(cfg() / "Harborcall-server.txt", fs::perms(0600)));
  EXPECT_TRUE(test::hasMode(cfg() / "Harborcall-icons/server.png", fs::perms(0644)));

  // Off: every item of the earlier start goes, nothing new comes.
  g.connect = false;
  ASSERT_TRUE(prepareConnect(w_.prof("vh-main"), g));
  EXPECT_EQ(test::namesIn(cfg()), std::set<std::string>{});
  g.connect = true;
  // An empty address counts as nothing to connect to, even with connect switched on.
  g.address = "";
  ASSERT_TRUE(prepareConnect(w_.prof("vh-main"), g));
  EXPECT_EQ(test::namesIn(cfg()), std::set<std::string>{});
}

TEST_F(Connect, IconsByMediaType) {
  struct Case {
    const char* version;
    std::string type;  // "" for no banner at all
    std::string icon;  // the icon field
  };
  // The media type alone decides, since the content is the same word each time. It has to match
  // exactly: image/png with a parameter gives no icon, and the game still gets its line with the
  // last field empty.
  const Case cases[] = {
      {"jpeg", "image/jpeg", "Harborcall-icons/server.jpg"},
      {"jpg", "image/jpg", "Harborcall-icons/server.jpg"},
      {"webp", "image/webp", ""},
      {"params", "image/png; charset=binary", ""},
      {"none", "", ""},
  };
  for (const auto& c : cases) {
    w_.banner(c.type, "picture");
    ASSERT_TRUE(prepareConnect(w_.prof("vh-main"), game(c.version))) << c.version;
    EXPECT_EQ(test::contentOf(cfg() / "Harborcall-server.txt"),
              "# written by Tidewick at every start (Harborcall's server window)\r\nlang=en\r\n"
              "Main world\t1.2.3.4:2456\tsecret\t1\t" + c.icon + "\r\n")
        << c.version;
    // The order of the cases matters: the webp case runs after two that wrote server.jpg, so it
    // also proves that an old icon is removed.
    EXPECT_EQ(fs::exists(cfg() / "Harborcall-icons" / "server.jpg"), !c.icon.empty()) << c.version;
    EXPECT_FALSE(fs::exists(cfg() / "Harborcall-icons" / "server.webp")) << c.version;
  }
}

TEST_F(Connect, EmptyLabelAndGerman) {
  ASSERT_TRUE(setLang("de"));
  LGame g = game("none");
  // Without a label the game's id takes its place, so the line still begins with a name.
  g.label = "";
  ASSERT_TRUE(prepareConnect(w_.prof("vh-main"), g));
  EXPECT_EQ(test::contentOf(cfg() / "Harborcall-server.txt"),
            "# written by Tidewick at every start (Harborcall's server window)\r\nlang=de\r\n"
            "vh-main\t1.2.3.4:2456\tsecret\t1\t\r\n");
}

class PlayTS : public testing::Test {
 protected:
  LGame game(bool corlib) {
    LGame g;
    g.id = "vh-main";
    g.steam = "892970";
    g.connect = true;
    g.address = "1.2.3.4:2456";
    g.password = "hidden-pass";
    g.banner = corlib ? "a" : "b";
    // The two packs differ in version as well as in the folder, so asking for the other one makes
    // the sync replace the pack.
    g.ts = {w_.pack(corlib ? "1" : "2", "proxy", corlib)};
    return g;
  }

  test::ProfileWorld w_;
};

TEST_F(PlayTS, SteamGetsTheDoorstopArguments) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  w_.installSteam();
  const fs::path prof = fs::absolute(w_.prof("vh-main"));
  const std::string target = (prof / "BepInEx/core/BepInEx.Preloader.dll").string();
  // Each value is passed under two names because Doorstop releases differ in the arguments they
  // know. The log puts every argument in its own brackets, so a path split in two would be
  // noticed.
  const std::string ten = "[-applaunch][892970][--doorstop-enable][true][--doorstop-target][" + target +
                          "][--doorstop-enabled][true][--doorstop-target-assembly][" + target + "]";
  const std::string corlib = (prof / "unstripped_corlib").string();

  auto answer = playTS(game(true), w_.recorder());
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(*answer, (json{{"started", "profile"}}));
  // The search path is added only if the profile has an unstripped_corlib folder, again under two
  // names, which makes fourteen arguments.
  EXPECT_EQ(w_.steamLog(), ten + "[--mono-dll-search-path-override][" + corlib +
                               "][--doorstop-mono-dll-search-path-override][" + corlib + "]\n");
  EXPECT_TRUE(fs::exists(prof / "BepInEx/config/Harborcall.cfg"));
  EXPECT_EQ(test::contentOf(w_.valheim() / "winhttp.dll"), "proxy");

  // A pack without the folder: exactly ten arguments.
  fs::remove_all(prof / "unstripped_corlib");
  fs::remove(w_.home() / "steam.log");
  size_t fetched = w_.downloads().size();
  answer = playTS(game(false), w_.recorder());
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(w_.steamLog(), ten + "\n");
  // Only the new pack was fetched for the second start.
  EXPECT_EQ(w_.downloads().size(), fetched + 1);
}

TEST_F(PlayTS, NoSteamNoGameAndSecretsKeptOutOfErrors) {
  auto r = playTS(game(true), w_.recorder());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Steam was not found – is Steam installed?");

  // A config folder that cannot be made: the error names the path only.
  w_.installSteam();
  fs::remove_all(w_.prof("vh-main") / "BepInEx/config");
  // With a file in place of the folder, the write that fails is the one carrying the password,
  // which is where it could slip into a message.
  test::writeText(w_.prof("vh-main") / "BepInEx/config", "a file in the way");
  r = playTS(game(true), w_.recorder());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text.find("hidden-pass"), std::string::npos);

  test::ProfileWorld none(false);
  LGame g;
  g.id = "vh-main";
  g.ts = {none.pack("1")};
  auto answer = playTS(g, none.recorder());
  // A missing game is an answer here and not an error, unlike in syncTS. This world has no Steam
  // either, so the game is looked for first.
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (json{{"noGame", true}}));
}

}  // namespace
}  // namespace twk
