/*
 * Checks reading, saving and resetting a game's config files on real files in a profile folder,
 * with a loopback server as the source of the published versions. The fixture publishes five
 * configs and puts the same text into the profile, so a test starts from unchanged copies. It then
 * alters them by hand or through cfgSave and cfgReset and compares the bytes on disk, the recorded
 * state and the answer of cfgRead. Published texts stay in server_ as the yardstick, while game_
 * carries the catalogue entries that the calls look names up in. Where messages matter, the same
 * call runs once in German and once in English.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

#include "base/sha256.h"
#include "configs/bep_cfg.h"
#include "configs/cfg_sync.h"
#include "core/i18n.h"
#include "games/sync_shared.h"
#include "profiles/cfg_calls.h"
#include "profiles/profile_state.h"
#include "support/profile_world.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using test::contentOf;
using test::writeText;

// A BepInEx file with CR LF line ends, as the game writes them.
const std::string portals =
    "## Settings file was created by plugin Better Portals v1.4.0\r\n"
    "## Plugin GUID: skaldwright.betterportals\r\n"
    "\r\n"
    "[General]\r\n"
    "\r\n"
    "## Lets carts, ore and metal bars pass through portals.\r\n"
    "# Setting type: Boolean\r\n"
    "# Default value: false\r\n"
    "AllowOres = true\r\n"
    "\r\n"
    "[Look]\r\n"
    "\r\n"
    "# Acceptable values: Blue, Green, Amber\r\n"
    "Glow = Amber\r\n";

// The largest whole text a member may save.
constexpr size_t oneMiB = 1048576;

// Values to save are addressed by section and key together, so a Glow sent for section Nowhere
// does not reach the Glow under [Look].
std::string id(const std::string& section, const std::string& key) { return cfgIdentity(section, key); }

// A Valheim game whose catalogue the loopback server publishes, with every
// config's profile copy in place as the server's version.
class CfgCalls : public testing::Test {
 protected:
  // The five differ in what the calls must tell apart: settings with comments, a config closed to
  // members, text without sections, JSON in a subfolder, and an extension in capitals. The first
  // one published must stay first, since a later test expects it in row 0 of cfgList.
  void SetUp() override {
    game_.id = "vh-main";
    publish("skaldwright.betterportals.cfg", portals, true);
    publish("Locked.cfg", "[General]\nPvP = false\n", false);
    publish("plain.cfg", "a list of names\nno sections here\n", true);
    publish("maps/markers.json", "{\"pins\": [1, 2]}\n", true);
    publish("UPPER.CFG", "[S]\nK = v\n", true);
    // The copies go straight to disk, so this loop records no profile state. Tests that need a
    // state call saveProf themselves.
    for (const LCfg& c : game_.cfgs) writeText(cfgPath(game_.id, c.name), server_[c.name]);
  }

  // Keeps catalogue and expected text in step. A config pushed into game_.cfgs by hand has no text
  // in server_, and server_[name] would then quietly give an empty string.
  void publish(const std::string& name, const std::string& text, bool free) {
    game_.cfgs.push_back(world_.cfg(name, text, free));
    server_[name] = text;
  }

  // The reference points into game_.cfgs, so it must not be kept across another publish, which may
  // move the elements. An unknown name throws, so a misspelt one ends the test instead of
  // comparing with an empty entry.
  const LCfg& entry(const std::string& name) const {
    for (const LCfg& c : game_.cfgs) {
      if (c.name == name) return c;
    }
    throw std::logic_error("no config " + name);
  }

  fs::path copy(const std::string& name) const { return cfgPath(game_.id, name); }
  // The base copy is there after the reset of a free config, and a save alone does not create it.
  fs::path base(const std::string& name) const { return cfgBasePath(game_.id, name); }

  test::ProfileWorld world_;
  LGame game_;
  std::map<std::string, std::string> server_;
};

// Every case runs twice, so a call that changed something in the German round would disturb the
// English one. The checks at the end look at the disk once, after both rounds.
TEST_F(CfgCalls, FailuresInBothLanguagesLeaveTheFileAsItWas) {
  // Copies of game_ with one thing wrong each, so a refusal can come from nothing else. The config
  // asked for with the bad id does exist in the catalogue.
  LGame badId = game_;
  badId.id = "../vh-main";
  LGame badName = game_;
  // The name is listed here, so looking it up would succeed; the refusal has to come from the form
  // of the name. The message is still the one for an unknown config.
  badName.cfgs.push_back(LCfg{"../escape.cfg", sha256Hex("x"), 1, true});
  // The entry stays in the catalogue while the file goes. That separates "not in the profile yet"
  // from "not on the server".
  fs::remove(copy("UPPER.CFG"));
  const std::string cfg = "skaldwright.betterportals.cfg";
  // One byte over the limit: 1048577.
  const std::string big(oneMiB + 1, 'x');
  // Taken after the setup, so the comparison at the end counts just what the cases themselves
  // send.
  const size_t requests = world_.server().seen().size();

  struct Case {
    const char* what;
    std::function<Error()> run;
    const char* de;
    const char* en;
  };
  // The auto parameter takes the results of cfgRead as well as those of cfgSave and cfgReset,
  // whose value types differ. An unexpected success becomes a text that no case expects, and so
  // shows up as a mismatch.
  auto err = [](auto r) { return r ? Error{"<no error>"} : r.error(); };
  const std::vector<Case> cases{
      {"read, bad id", [&] { return err(cfgRead(cfg, badId)); }, "?", "?"},
      {"save, bad id", [&] { return err(cfgSave(cfg, {}, "x", badId)); }, "?", "?"},
      {"reset, bad id", [&] { return err(cfgReset(cfg, badId)); }, "?", "?"},
      {"read, unknown name", [&] { return err(cfgRead("other.cfg", game_)); },
       "Diese Config gibt es auf dem Server nicht (mehr)", "This config does not exist on the server (any more)"},
      {"save, invalid name in the catalogue", [&] { return err(cfgSave("../escape.cfg", {}, "x", badName)); },
       "Diese Config gibt es auf dem Server nicht (mehr)", "This config does not exist on the server (any more)"},
      {"reset, unknown name", [&] { return err(cfgReset("other.cfg", game_)); },
       "Diese Config gibt es auf dem Server nicht (mehr)", "This config does not exist on the server (any more)"},
      {"read without profile copy", [&] { return err(cfgRead("UPPER.CFG", game_)); },
       "Die Config ist noch nicht im Profil – einmal „Installieren“ oder „Spielen“",
       "The config is not in the profile yet – “Install” or “Play” once"},
      {"save, locked", [&] { return err(cfgSave("Locked.cfg", {{id("General", "PvP"), "true"}}, std::nullopt, game_)); },
       "Diese Config ist vom Server gesperrt – das Modpack legt sie fest",
       "This config is locked by the server – the mod pack sets it"},
      {"save, locked, whole text", [&] { return err(cfgSave("Locked.cfg", {}, "[General]\n", game_)); },
       "Diese Config ist vom Server gesperrt – das Modpack legt sie fest",
       "This config is locked by the server – the mod pack sets it"},
      {"save, too big", [&] { return err(cfgSave(cfg, {}, big, game_)); }, "Zu groß", "Too big"},
      {"save, line feed in a value",
       [&] { return err(cfgSave(cfg, {{id("Look", "Glow"), "Blue\nAllowOres = false"}}, std::nullopt, game_)); },
       "Ein Wert darf keinen Zeilenumbruch haben", "A value must not contain a line break"},
      {"save, carriage return in a value",
       [&] { return err(cfgSave(cfg, {{id("Look", "Glow"), "Blue\r"}}, std::nullopt, game_)); },
       "Ein Wert darf keinen Zeilenumbruch haben", "A value must not contain a line break"},
      {"save, line break in an identity",
       [&] { return err(cfgSave(cfg, {{id("Look", "Glow"), "Blue"}, {id("Look\n", "Glow"), "Green"}}, std::nullopt, game_)); },
       "Ein Wert darf keinen Zeilenumbruch haben", "A value must not contain a line break"},
  };

  // The table holds calls rather than results, because the message is wanted in the language set
  // at the time of the call.
  for (const char* lang : {"de", "en"}) {
    ASSERT_TRUE(setLang(lang));
    for (const Case& c : cases) {
      EXPECT_EQ(c.run().text, std::string(lang) == "de" ? c.de : c.en) << c.what << " (" << lang << ")";
    }
  }
  // Nothing was written, and no request reached the server.
  for (const LCfg& c : game_.cfgs) {
    // This copy was removed above, so it is left out here and tested for absence below.
    if (c.name != "UPPER.CFG") {
      EXPECT_EQ(contentOf(copy(c.name)), server_[c.name]) << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(copy("UPPER.CFG")));
  EXPECT_FALSE(fs::exists(world_.data() / "profiles" / "escape.cfg"));
  // Testing for the folder itself also catches a stray base copy under an unexpected name.
  EXPECT_FALSE(fs::exists(world_.data() / "cfgbase"));
  EXPECT_EQ(world_.server().seen().size(), requests);
}

// The answer carries either entries or text, never both; each case tests for the presence of one
// and the absence of the other. UPPER.CFG shows that the extension counts without regard to case.
TEST_F(CfgCalls, ReadAnswersSettingsOrTextAndWhetherChanged) {
  struct Case {
    std::string name;
    bool entries;  // else text
  };
  for (const Case& c : std::vector<Case>{{"skaldwright.betterportals.cfg", true},
                                         {"UPPER.CFG", true},
                                         {"plain.cfg", false},
                                         {"maps/markers.json", false},
                                         {"Locked.cfg", true}}) {
    auto a = cfgRead(c.name, game_);
    ASSERT_TRUE(a) << c.name << ": " << a.error().text;
    EXPECT_EQ((*a)["name"], c.name);
    EXPECT_EQ((*a)["free"], entry(c.name).free) << c.name;
    EXPECT_EQ((*a)["changed"], false) << c.name;
    EXPECT_EQ(a->contains("entries"), c.entries) << c.name;
    EXPECT_EQ(a->contains("text"), !c.entries) << c.name;
    if (c.entries) {
      // The parser is the yardstick here, so this line shows only that its result arrives whole.
      // The fixed values further down pin what the parse itself yields.
      EXPECT_EQ((*a)["entries"], nlohmann::json(parseBepCfg(server_[c.name]))) << c.name;
    } else {
      EXPECT_EQ((*a)["text"], server_[c.name]) << c.name;
    }
  }

  auto settings = (*cfgRead("skaldwright.betterportals.cfg", game_))["entries"];
  // portals holds two settings, and they come in file order: AllowOres is entry 0, Glow entry 1.
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0]["key"], "AllowOres");
  EXPECT_EQ(settings[0]["type"], "Boolean");
  // The choices come from the "Acceptable values" comment above Glow, split at the commas with the
  // blanks dropped.
  EXPECT_EQ(settings[1]["choices"], (nlohmann::json{"Blue", "Green", "Amber"}));

  // A JSON file that happens to look like a BepInEx file stays text.
  writeText(copy("maps/markers.json"), "[General]\nA = 1\n");
  auto json = cfgRead("maps/markers.json", game_);
  EXPECT_EQ((*json)["text"], "[General]\nA = 1\n");
  // The file was written past cfgSave and still counts as changed, so the flag follows the content
  // and not who wrote it.
  EXPECT_EQ((*json)["changed"], true);

  ASSERT_TRUE(cfgSave("skaldwright.betterportals.cfg", {{id("Look", "Glow"), "Green"}}, std::nullopt, game_));
  auto edited = cfgRead("skaldwright.betterportals.cfg", game_);
  EXPECT_EQ((*edited)["changed"], true);
  EXPECT_EQ((*edited)["entries"][1]["value"], "Green");
}

TEST_F(CfgCalls, SaveWritesValuesInPlaceAndLeavesStateAndBase) {
  const std::string name = "skaldwright.betterportals.cfg";
  // A state with one package and the server's hash, so that the checks below can show that saving
  // alters neither.
  ASSERT_TRUE(saveProf(game_.id, profState{{{"A-B", "1.0"}}, {{name, entry(name).sha}}}));

  // A value for a key the file does not have: the call succeeds, the file
  // stays byte for byte.
  ASSERT_TRUE(cfgSave(name, {{id("General", "Missing"), "1"}, {id("Nowhere", "Glow"), "Blue"}}, std::nullopt, game_));
  EXPECT_EQ(contentOf(copy(name)), portals);

  ASSERT_TRUE(cfgSave(name, {{id("Look", "Glow"), "Green"}, {id("General", "AllowOres"), "false"}}, std::nullopt, game_));
  std::string want = portals;
  // The counts are the lengths of the old texts, 9 + 3 + 4 = 16 and 4 + 3 + 5 = 12. The CR LF
  // behind each value therefore stays in the expected file, as it must in the saved one.
  want.replace(want.find("AllowOres = true"), 16, "AllowOres = false");
  want.replace(want.find("Glow = Amber"), 12, "Glow = Green");
  EXPECT_EQ(contentOf(copy(name)), want);

  // The state still names the server's version and no base copy was made:
  // the file is the member's from now on.
  profState st = loadProf(game_.id);
  EXPECT_EQ(st.cfgs[name], entry(name).sha);
  EXPECT_EQ(st.pkgs, (std::map<std::string, std::string>{{"A-B", "1.0"}}));
  EXPECT_FALSE(fs::exists(base(name)));
  auto rows = cfgList(game_);
  ASSERT_EQ(rows.size(), game_.cfgs.size());
  // Row 0 is the edited config, being the first published; the row after it shows that the edit
  // does not mark other configs as changed.
  EXPECT_EQ(rows[0].name, name);
  EXPECT_TRUE(rows[0].have);
  EXPECT_TRUE(rows[0].changed);
  EXPECT_FALSE(rows[1].changed);
}

// A key beginning with "[" and a value ending with "]" would make the line a
// section header; the writer keeps the line, so the save must not say saved.
TEST_F(CfgCalls, SaveRefusesAValueThatWouldMakeItsLineASection) {
  const std::string name = "UPPER.CFG";
  // "[Odd = 1" opens with a bracket but does not end with one, so it still counts as a setting of
  // section S.
  const std::string mine = "[S]\r\n[Odd = 1\r\nK = v\r\n";
  writeText(copy(name), mine);
  for (const char* lang : {"de", "en"}) {
    ASSERT_TRUE(setLang(lang));
    // Without its trailing blank the line would read "[Odd = 2]", a section header, so the blank
    // must not hide the bracket from the test. The value for K is fine and goes along to show that
    // a refused save writes nothing at all, not even its good part.
    auto saved = cfgSave(name, {{id("S", "[Odd"), "2] "}, {id("S", "K"), "w"}}, std::nullopt, game_);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, std::string(lang) == "de"
                                      ? "Dieser Wert würde die Zeile zur Abschnittsüberschrift machen – nicht gespeichert"
                                      : "This value would turn the line into a section heading – not saved");
    EXPECT_EQ(contentOf(copy(name)), mine);
  }
  // The same key takes any other value.
  ASSERT_TRUE(cfgSave(name, {{id("S", "[Odd"), "2"}, {id("S", "K"), "w"}}, std::nullopt, game_));
  EXPECT_EQ(contentOf(copy(name)), "[S]\r\n[Odd = 2\r\nK = w\r\n");
}

TEST_F(CfgCalls, WholeTextUpToOneMebibyteIsWrittenByteForByte) {
  const std::string name = "plain.cfg";
  // CR LF, a lone CR and a NUL all stay as they are.
  std::string exact(oneMiB, 'a');
  // The length 10 has to be given because the literal contains a NUL, at which a plain C string
  // would end. Ten characters replace ten, so the text stays at exactly 1048576 bytes.
  exact.replace(0, 10, "x\r\ny\rz\n\0q\n", 10);
  ASSERT_TRUE(cfgSave(name, {}, exact, game_));
  EXPECT_EQ(contentOf(copy(name)), exact);

  for (const char* lang : {"de", "en"}) {
    ASSERT_TRUE(setLang(lang));
    // One byte more than the text just accepted, so the limit itself is still allowed.
    auto over = cfgSave(name, {}, exact + "b", game_);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, std::string(lang) == "de" ? "Zu groß" : "Too big");
  }
  EXPECT_EQ(contentOf(copy(name)), exact);

  // An empty whole text is a text: the file becomes empty.
  ASSERT_TRUE(cfgSave(name, {{id("S", "K"), "v"}}, std::string(), game_));
  // The whole text wins over the value sent with it: no S or K appears. An empty string counts as
  // given, whereas std::nullopt means that only the values apply.
  EXPECT_EQ(contentOf(copy(name)), "");
}

TEST_F(CfgCalls, ResetPutsTheServerVersionBackAndRecordsIt) {
  // The state begins with a package and no config hashes, so each hash found later was put there
  // by the reset, and the package must survive it.
  ASSERT_TRUE(saveProf(game_.id, profState{{{"A-B", "1.0"}}, {}}));
  struct Case {
    std::string name;
    // In these cases it matches the flag given to publish: Locked.cfg is not free and gets no base
    // copy, the other two are free and get one.
    bool baseCopy;
  };
  for (const Case& c : std::vector<Case>{{"Locked.cfg", false}, {"skaldwright.betterportals.cfg", true},
                                         {"maps/markers.json", true}}) {
    // The reset needs a difference to undo; without this line the content check would pass even if
    // it did nothing.
    writeText(copy(c.name), "edited by hand\n");
    ASSERT_TRUE(cfgReset(c.name, game_)) << c.name;
    EXPECT_EQ(contentOf(copy(c.name)), server_[c.name]) << c.name;
    EXPECT_EQ(fs::exists(base(c.name)), c.baseCopy) << c.name;
    if (c.baseCopy) {
      EXPECT_EQ(contentOf(base(c.name)), server_[c.name]) << c.name;
    }
    // Loaded anew from disk each time, so the check sees what was saved and not a value kept in
    // memory.
    profState st = loadProf(game_.id);
    EXPECT_EQ(st.cfgs[c.name], entry(c.name).sha) << c.name;
    EXPECT_EQ(st.pkgs, (std::map<std::string, std::string>{{"A-B", "1.0"}}));
    EXPECT_EQ((*cfgRead(c.name, game_))["changed"], false) << c.name;
  }

  // A copy missing with its folder is made anew.
  fs::remove_all(copy("maps/markers.json").parent_path());
  ASSERT_TRUE(cfgReset("maps/markers.json", game_));
  EXPECT_EQ(contentOf(copy("maps/markers.json")), server_["maps/markers.json"]);

  // A failed download leaves the file and the state as they were.
  LGame gone = game_;
  // Listed in the catalogue but never handed to the server, so the name is accepted and the
  // download is what fails. The hash and the 4 fit the text "[S]" with its line feed.
  gone.cfgs.push_back(LCfg{"gone.cfg", sha256Hex("[S]\n"), 4, true});
  writeText(copy("gone.cfg"), "mine\n");
  auto failed = cfgReset("gone.cfg", gone);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "A config is missing on the server right now – please try again shortly.");
  EXPECT_EQ(contentOf(copy("gone.cfg")), "mine\n");
  EXPECT_FALSE(loadProf(game_.id).cfgs.contains("gone.cfg"));
}

TEST_F(CfgCalls, SaveAndResetWaitForARunningSynchronisation) {
  const std::string name = "skaldwright.betterportals.cfg";
  // The text differs from the published one, so the reset has something to change, and it contains
  // Glow under [Look], so the save has too.
  writeText(copy(name), "edited by hand\n[Look]\nGlow = Amber\n");
  // The order counts: the last check expects the server's text, which holds only because the reset
  // runs after the save.
  const std::vector<std::pair<const char*, std::function<Result<void>()>>> calls{
      {"save", [&] { return cfgSave(name, {{id("Look", "Glow"), "Violet"}}, std::nullopt, game_); }},
      {"reset", [&] { return cfgReset(name, game_); }},
  };
  for (const auto& [what, run] : calls) {
    const std::string before = contentOf(copy(name));
    // Holding this mutex plays the part of a running synchronisation. The call has to run on
    // another thread, since this one must stay free to release the lock.
    std::unique_lock sync(modsMu);
    // std::launch::async forces a real thread. With the default policy the call could be deferred,
    // and wait_for would then answer deferred instead of timeout.
    auto done = std::async(std::launch::async, run);
    // The timeout is the wanted outcome: the call is still waiting after 300 ms. Until the unlock
    // these must be EXPECT and not ASSERT: leaving early would destroy done before sync, and the
    // destructor of such a future waits for a thread that waits for the lock.
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << what;
    EXPECT_EQ(contentOf(copy(name)), before) << what;
    // Must come before get, which would otherwise wait forever.
    sync.unlock();
    auto r = done.get();
    EXPECT_TRUE(r) << what << ": " << r.error().text;
    EXPECT_NE(contentOf(copy(name)), before) << what;
  }
  EXPECT_EQ(contentOf(copy(name)), portals);
}

}  // namespace
}  // namespace twk
