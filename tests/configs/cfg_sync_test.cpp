#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "base/sha256.h"
#include "configs/bep_cfg.h"
#include "configs/cfg_sync.h"
#include "server/conf.h"
#include "support/env.h"
#include "support/loopback_server.h"
#include "support/system.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using test::contentOf;
using test::writeText;

const std::string game = "vh-main";

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Better Portals' config as the server first publishes it.
const std::string portalsV1 = crlf(R"(## Settings file was created by plugin Better Portals v1.4.0
## Plugin GUID: skaldwright.betterportals

[General]

## Lets carts, ore and metal bars pass through portals.
# Setting type: Boolean
# Default value: false
AllowOres = true

## Longest distance in metres between two linked portals; 0 means no limit.
# Setting type: Int32
# Default value: 0
# Acceptable value range: From 0 to 20000
MaxDistance = 8000

[Look]

## Colour of the portal's glow.
# Setting type: GlowColour
# Default value: Blue
# Acceptable values: Blue, Green, Amber, Violet
Glow = Amber

## Brightness of the glow.
# Setting type: Single
# Default value: 0.8
# Acceptable value range: From 0 to 1
GlowStrength = 0.8
)");

// The next version: a new setting, Glow's default changed, and the server's
// own value of MaxDistance changed.
const std::string portalsV2 = crlf(R"(## Settings file was created by plugin Better Portals v1.5.0
## Plugin GUID: skaldwright.betterportals

[General]

## Lets carts, ore and metal bars pass through portals.
# Setting type: Boolean
# Default value: false
AllowOres = true

## Longest distance in metres between two linked portals; 0 means no limit.
# Setting type: Int32
# Default value: 0
# Acceptable value range: From 0 to 20000
MaxDistance = 12000

## Shows the names of portals on the map.
# Setting type: Boolean
# Default value: true
PortalNamesOnMap = true

[Look]

## Colour of the portal's glow.
# Setting type: GlowColour
# Default value: Green
# Acceptable values: Blue, Green, Amber, Violet
Glow = Green

## Brightness of the glow.
# Setting type: Single
# Default value: 0.8
# Acceptable value range: From 0 to 1
GlowStrength = 0.8
)");

// The member's edit: one value changed in place.
std::string edited(const std::string& text, const std::string& section, const std::string& key, const std::string& v) {
  return setBepCfg(text, {{cfgIdentity(section, key), v}});
}

// The catalogue on a loopback community server; files can change between
// synchronisations.
class CfgSync : public testing::Test {
 protected:
  void SetUp() override {
    loadConf();
    srv_.get("/api/launcher/cfgfile", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      auto it = files_.find(req.get_param_value("name"));
      if (req.get_param_value("game") != game || it == files_.end()) {
        res.status = 404;
        res.set_content(R"({"error":"launcher.cfg_gone"})", "application/json");
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    srv_.start();
    ASSERT_TRUE(setServer(srv_.url()));
    ASSERT_TRUE(setToken("tok-cfg"));
  }

  // Serves text under name and answers the catalogue entry for it.
  cfgItem publish(const std::string& name, const std::string& text, bool free) {
    std::lock_guard lock(mu_);
    files_[name] = text;
    return cfgItem{name, sha256Hex(text), free};
  }
  void withdraw(const std::string& name) {
    std::lock_guard lock(mu_);
    files_.erase(name);
  }

  Result<void> sync(const std::vector<cfgItem>& cfgs) { return syncCfgs(game, cfgs, applied_); }
  size_t requests() { return srv_.seen().size(); }
  fs::path profile(const std::string& name) const { return cfgPath(game, name); }
  fs::path base(const std::string& name) const { return cfgBasePath(game, name); }

  test::DataRoot root_;
  test::LoopbackServer srv_;
  std::mutex mu_;
  std::map<std::string, std::string> files_;
  cfgShas applied_;
};

TEST_F(CfgSync, PathsUnderDataRoot) {
  EXPECT_EQ(cfgPath(game, "Sub/a.cfg"), root_.data() / "profiles/vh-main/BepInEx/config/Sub/a.cfg");
  EXPECT_EQ(cfgBasePath(game, "Sub/a.cfg"), root_.data() / "cfgbase/vh-main/Sub/a.cfg");
}

TEST_F(CfgSync, FirstSyncWritesAllAndUpToDateCostsNoRequest) {
  std::vector<cfgItem> cfgs{publish("BepInEx.cfg", crlf("[Logging.Disk]\nWriteUnityLog = true\n"), false),
                            publish("skaldwright.betterportals.cfg", portalsV1, true),
                            publish("Skaldwright/portal-colours.json", "{\"home\": \"#f2a65a\"}\n", true)};
  ASSERT_TRUE(sync(cfgs));
  for (const cfgItem& c : cfgs) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileSHA(profile(c.name)), c.sha);
    EXPECT_EQ(applied_[c.name], c.sha);
    EXPECT_TRUE(test::hasMode(profile(c.name), fs::perms(0600)));
    // Only free configs have a base copy.
    EXPECT_EQ(fs::exists(base(c.name)), c.free);
  }
  EXPECT_TRUE(test::hasMode(profile("Skaldwright"), fs::perms(0755)));
  EXPECT_TRUE(test::hasMode(base("Skaldwright"), fs::perms(0700)));
  EXPECT_FALSE(fs::exists(fs::path(profile("BepInEx.cfg").string() + ".tmp")));

  auto seen = srv_.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].target, "/api/launcher/cfgfile?game=vh-main&name=Skaldwright%2Fportal-colours.json");
  EXPECT_EQ(seen[2].headers["Authorization"], "Bearer tok-cfg");

  // A file that already matches is recorded whoever wrote it.
  applied_.clear();
  ASSERT_TRUE(sync(cfgs));
  EXPECT_EQ(requests(), 3u);
  EXPECT_EQ(applied_.size(), 3u);
}

TEST_F(CfgSync, LockedEditIsOverwrittenWithoutBase) {
  cfgItem c = publish("glimmerholm.serverrules.cfg", crlf("[Raids]\nMinPlayers = 3\n"), false);
  ASSERT_TRUE(sync({c}));
  writeText(profile(c.name), crlf("[Raids]\nMinPlayers = 1\n"));
  ASSERT_TRUE(sync({c}));
  EXPECT_EQ(contentOf(profile(c.name)), crlf("[Raids]\nMinPlayers = 3\n"));
  EXPECT_FALSE(fs::exists(base(c.name)));
  EXPECT_FALSE(fs::exists(root_.data() / "cfgbase"));
}

TEST_F(CfgSync, FreeUneditedFileTakesNewServerVersion) {
  std::string name = "skaldwright.betterportals.cfg";
  ASSERT_TRUE(sync({publish(name, portalsV1, true)}));
  cfgItem v2 = publish(name, portalsV2, true);
  ASSERT_TRUE(sync({v2}));
  EXPECT_EQ(contentOf(profile(name)), portalsV2);
  EXPECT_EQ(contentOf(base(name)), portalsV2);
  EXPECT_EQ(applied_[name], v2.sha);
}

TEST_F(CfgSync, FreeEditedFileStaysWhileServerUnchanged) {
  cfgItem c = publish("skaldwright.betterportals.cfg", portalsV1, true);
  ASSERT_TRUE(sync({c}));
  std::string mine = edited(portalsV1, "Look", "Glow", "Violet");
  writeText(profile(c.name), mine);
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(sync({c}));
    EXPECT_EQ(contentOf(profile(c.name)), mine);
  }
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(applied_[c.name], c.sha);
  auto rows = cfgList(game, {c});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(nlohmann::json(rows[0]),
            (nlohmann::json{{"name", c.name}, {"free", true}, {"have", true}, {"changed", true}}));
}

TEST_F(CfgSync, NewServerVersionKeepsMembersValues) {
  // The member changed Glow; the server then changes Glow's default and
  // value, changes MaxDistance, adds PortalNamesOnMap, and in the second
  // case drops Glow altogether. Without a base copy every value of the
  // member's file counts as the member's own.
  std::string name = "skaldwright.betterportals.cfg";
  std::string v2NoGlow = portalsV2;
  v2NoGlow.erase(v2NoGlow.find("Glow = Green\r\n"), std::string("Glow = Green\r\n").size());
  struct Case {
    const char* what;
    std::string server;
    bool dropBase;
    std::map<std::string, std::string> carried;  // written into the server's version
  };
  std::vector<Case> cases{
      {"edited setting kept, new setting and new values taken", portalsV2, false, {{cfgIdentity("Look", "Glow"), "Violet"}}},
      {"edited setting removed by the server is dropped", v2NoGlow, false, {}},
      {"without a base every remaining value is kept",
       portalsV2,
       true,
       {{cfgIdentity("General", "AllowOres"), "true"},
        {cfgIdentity("General", "MaxDistance"), "8000"},
        {cfgIdentity("Look", "Glow"), "Violet"},
        {cfgIdentity("Look", "GlowStrength"), "0.8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_.data() / "profiles");
    fs::remove_all(root_.data() / "cfgbase");
    applied_.clear();
    ASSERT_TRUE(sync({publish(name, portalsV1, true)}));
    writeText(profile(name), edited(portalsV1, "Look", "Glow", "Violet"));
    if (c.dropBase) fs::remove(base(name));

    cfgItem next = publish(name, c.server, true);
    ASSERT_TRUE(sync({next}));
    std::string want = setBepCfg(c.server, c.carried);
    EXPECT_EQ(contentOf(profile(name)), want);
    EXPECT_EQ(contentOf(base(name)), c.server);
    EXPECT_EQ(applied_[name], next.sha);

    // The merged file counts as the member's and stays at the next run.
    size_t before = requests();
    ASSERT_TRUE(sync({next}));
    EXPECT_EQ(contentOf(profile(name)), want);
    EXPECT_EQ(requests(), before);
  }
  // The first case's result in words: the member's Glow, the server's new
  // setting and new MaxDistance.
  fs::remove_all(root_.data() / "profiles");
  fs::remove_all(root_.data() / "cfgbase");
  applied_.clear();
  ASSERT_TRUE(sync({publish(name, portalsV1, true)}));
  writeText(profile(name), edited(portalsV1, "Look", "Glow", "Violet"));
  ASSERT_TRUE(sync({publish(name, portalsV2, true)}));
  std::map<std::string, std::string> got;
  for (const CfgEntry& e : parseBepCfg(contentOf(profile(name)))) got[e.section + "." + e.key] = e.value;
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"General.AllowOres", "true"},
                                                     {"General.MaxDistance", "12000"},
                                                     {"General.PortalNamesOnMap", "true"},
                                                     {"Look.Glow", "Violet"},
                                                     {"Look.GlowStrength", "0.8"}}));
}

TEST_F(CfgSync, EditedFilesThatAreNotMergedOnNewVersion) {
  struct Case {
    const char* what;
    std::string name;
    std::string v1, mine, v2;
    bool kept;  // the member's file stays; otherwise the server's version replaces it
  };
  std::vector<Case> cases{
      {"a .json file stays as edited", "Skaldwright/portal-colours.json", "{\"home\": 1}\n", "{\"home\": 2}\n",
       "{\"home\": 1, \"mine\": 3}\n", true},
      {"upper-case .CFG is merged, not left", "Upper.CFG", crlf("[A]\nK = 1\n"), crlf("[A]\nK = 2\n"),
       crlf("[A]\nK = 1\nN = 0\n"), false},
      {"an emptied .cfg is replaced", "emptied.cfg", crlf("[A]\nK = 1\n"), " \r\n\t\n", crlf("[A]\nK = 5\n"), false},
      {"a .cfg with a NUL is replaced", "binary.cfg", crlf("[A]\nK = 1\n"), std::string("[A]\nK = 2\0\n", 11),
       crlf("[A]\nK = 5\n"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sync({publish(c.name, c.v1, true)}));
    writeText(profile(c.name), c.mine);
    cfgItem next = publish(c.name, c.v2, true);
    ASSERT_TRUE(sync({next}));
    if (c.kept) {
      EXPECT_EQ(contentOf(profile(c.name)), c.mine);
      EXPECT_NE(applied_[c.name], next.sha);
      EXPECT_EQ(contentOf(base(c.name)), c.v1);
    } else {
      std::string want = c.name == "Upper.CFG" ? crlf("[A]\nK = 2\nN = 0\n") : c.v2;
      EXPECT_EQ(contentOf(profile(c.name)), want);
      EXPECT_EQ(applied_[c.name], next.sha);
      EXPECT_EQ(contentOf(base(c.name)), c.v2);
    }
  }
}

TEST_F(CfgSync, BadCatalogueNamesStopTheStep) {
  std::vector<std::string> bad{"a/../b.cfg",
                               "./b.cfg",
                               "..",
                               "a/b/c/d/e/f.cfg",
                               "a\\b.cfg",
                               "",
                               "/abs.cfg",
                               "a//b.cfg",
                               std::string(121, 'x'),
                               "semi;colon.cfg",
                               "aux.cfg",
                               "sub/CON",
                               "com1.cfg",
                               "x.cfg.",
                               "x.cfg ",
                               "dir./x.cfg"};
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(cfgNameOK(name));
    fs::remove_all(root_.data() / "profiles");
    applied_.clear();
    cfgItem first = publish("first.cfg", crlf("[A]\nK = 1\n"), false);
    cfgItem last = publish("last.cfg", crlf("[A]\nK = 1\n"), false);
    auto r = sync({first, cfgItem{name, first.sha, true}, last});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Unclear config list from the server");
    // The configs before it are done, none after it.
    EXPECT_EQ(applied_, (cfgShas{{"first.cfg", first.sha}}));
    EXPECT_FALSE(fs::exists(profile("last.cfg")));
  }
  for (const std::string& good :
       std::vector<std::string>{"a/b/c/d/e.cfg", "Sub dir/x (1) & y's, +z@w.cfg", std::string(120, 'x'), "...cfg"}) {
    EXPECT_TRUE(cfgNameOK(good)) << good;
  }
  EXPECT_TRUE(cfgList(game, {cfgItem{"../x.cfg", "", true}}).empty());
  EXPECT_EQ(syncCfgs("../vh", {}, applied_).error().text, "?");
  EXPECT_EQ(syncCfgs("Vh-Main", {}, applied_).error().text, "?");
}

TEST_F(CfgSync, FetchFailuresKeepTheMembersFile) {
  // A 2 MiB file is read whole; one byte more is cut off and fails the hash.
  std::string exact(2u << 20, 'x'), over((2u << 20) + 1, 'x');
  cfgItem big = publish("big.cfg", exact, false);
  ASSERT_TRUE(sync({big}));
  EXPECT_EQ(fileSHA(profile("big.cfg")), big.sha);

  cfgItem tooBig = publish("huge.cfg", over, false);
  auto r = sync({tooBig});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "huge.cfg: A config arrived changed – please try again");
  EXPECT_FALSE(fs::exists(profile("huge.cfg")));

  // The member's edited file whose new server version cannot be fetched
  // stays as it is, and so do the record and the base.
  std::string name = "skaldwright.betterportals.cfg";
  cfgItem v1 = publish(name, portalsV1, true);
  ASSERT_TRUE(sync({v1}));
  std::string mine = edited(portalsV1, "Look", "Glow", "Violet");
  writeText(profile(name), mine);

  struct Case {
    const char* what;
    std::function<cfgItem()> serve;
    std::string error;
  };
  std::vector<Case> cases{
      {"gone from the server",
       [&] {
         withdraw(name);
         return cfgItem{name, sha256Hex(portalsV2), true};
       },
       name + ": A config is missing on the server right now – please try again shortly."},
      {"bytes that do not match the catalogue",
       [&] {
         publish(name, portalsV2, true);
         return cfgItem{name, sha256Hex(portalsV2 + "x"), true};
       },
       name + ": A config arrived changed – please try again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto failed = sync({c.serve()});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, c.error);
    EXPECT_EQ(contentOf(profile(name)), mine);
    EXPECT_EQ(contentOf(base(name)), portalsV1);
    EXPECT_EQ(applied_[name], v1.sha);
  }
}

TEST_F(CfgSync, FetchAnswersServerErrors) {
  cfgItem c = publish("x.cfg", "[A]\nK = 1\n", false);
  EXPECT_EQ(*fetchCfg(game, c), "[A]\nK = 1\n");
  EXPECT_EQ(fetchCfg("other", c).error().text, "A config is missing on the server right now – please try again shortly.");
  ASSERT_TRUE(setServer("http://127.0.0.1:" + std::to_string(test::closedPort())));
  EXPECT_EQ(fetchCfg(game, c).error().text, "Server not reachable – internet working?");
}

TEST_F(CfgSync, FindAndListConfigs) {
  cfgItem locked = publish("locked.cfg", "[A]\nK = 1\n", false);
  cfgItem free = publish("free.cfg", "[A]\nK = 1\n", true);
  cfgItem missing{"missing.cfg", std::string(64, 'a'), true};
  ASSERT_TRUE(sync({locked, free}));
  writeText(profile("locked.cfg"), "[A]\nK = 2\n");
  auto rows = cfgList(game, {locked, free, missing, cfgItem{"a/./b.cfg", "", true}});
  EXPECT_EQ(nlohmann::json(rows), nlohmann::json::parse(R"([
    {"name":"locked.cfg","free":false,"have":true,"changed":true},
    {"name":"free.cfg","free":true,"have":true,"changed":false},
    {"name":"missing.cfg","free":true,"have":false,"changed":false}])"));
  for (const CfgRow& r : cfgList("Bad/id", {locked, free})) EXPECT_FALSE(r.have || r.changed) << r.name;

  std::vector<cfgItem> cfgs{cfgItem{"../x.cfg", "", true}, free, cfgItem{"free.cfg", "second", false}};
  EXPECT_EQ(findCfg("free.cfg", cfgs)->sha, free.sha);
  for (std::string name : {"../x.cfg", "Free.cfg", "nothing.cfg"}) {
    EXPECT_EQ(findCfg(name, cfgs).error().text, "This config does not exist on the server (any more)") << name;
  }
  EXPECT_EQ(fileSHA(root_.data() / "nothing"), "");
  EXPECT_EQ(fileSHA(root_.data()), "");
}

}  // namespace
}  // namespace twk
