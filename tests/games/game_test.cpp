/*
 * Checks how a game record in JSON becomes an LGame and what is then decided from it. The decoding
 * tests go from JSON text through get to the fields, with a full record, sparse ones and malformed
 * ones. The kind test fills its LGame values by hand, so a fault in decoding cannot hide or cause
 * a failure there. The tests share no fixture and may run in any order.
 */
#include "games/game.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using nlohmann::json;

// No two strings and no two sizes in this record are alike, so a decoder that put one key's value
// into another's field would fail here.
TEST(GameRecord, DecodesEveryListedKey) {
  auto g = json::parse(R"({
    "id": "valheim-main", "label": "Main world", "steam": "892970", "join": "steam://connect/1.2.3.4:2456",
    "address": "1.2.3.4:2456", "noEac": true, "modded": true, "connect": true, "connectFolder": "TwkConnect",
    "password": "secret", "banner": "b7", "door": true, "clearMods": true,
    "mods": [{"folder": "Maps", "target": "game", "key": "0123456789abcdef0123456789abcdef",
              "sha256": "ab", "size": 5000000000}],
    "ts": [{"src": "own", "owner": "denikson", "name": "BepInExPack_Valheim", "version": "5.4.2202",
            "url": "https://thunderstore.io/p.zip", "size": 7, "pack": true, "sha": "cd"}],
    "cfgs": [{"name": "sub/a.cfg", "sha": "ef", "size": 12, "free": true}]
  })").get<LGame>();

  EXPECT_EQ(g.id, "valheim-main");
  EXPECT_EQ(g.label, "Main world");
  EXPECT_EQ(g.steam, "892970");
  EXPECT_EQ(g.join, "steam://connect/1.2.3.4:2456");
  EXPECT_EQ(g.address, "1.2.3.4:2456");
  // A flag the decoder skipped would keep its false, which is what the next test expects of door,
  // noEac and clearMods when their keys are missing.
  EXPECT_TRUE(g.noEac && g.modded && g.connect && g.door && g.clearMods);
  EXPECT_EQ(g.connectFolder, "TwkConnect");
  EXPECT_EQ(g.password, "secret");
  EXPECT_EQ(g.banner, "b7");

  // An ASSERT, because the lines below index the list and must not run when it is empty.
  ASSERT_EQ(g.mods.size(), 1u);
  EXPECT_EQ(g.mods[0].folder, "Maps");
  EXPECT_EQ(g.mods[0].target, "game");
  EXPECT_EQ(g.mods[0].key, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(g.mods[0].sha256, "ab");
  EXPECT_EQ(g.mods[0].size, 5000000000);  // beyond 32 bits

  ASSERT_EQ(g.ts.size(), 1u);
  const LPkg& p = g.ts[0];
  EXPECT_EQ(p.src, "own");
  EXPECT_EQ(p.owner, "denikson");
  EXPECT_EQ(p.name, "BepInExPack_Valheim");
  EXPECT_EQ(p.version, "5.4.2202");
  EXPECT_EQ(p.url, "https://thunderstore.io/p.zip");
  EXPECT_EQ(p.size, 7);
  EXPECT_TRUE(p.pack);
  EXPECT_EQ(p.sha, "cd");

  ASSERT_EQ(g.cfgs.size(), 1u);
  EXPECT_EQ(g.cfgs[0].name, "sub/a.cfg");
  EXPECT_EQ(g.cfgs[0].sha, "ef");
  EXPECT_EQ(g.cfgs[0].size, 12);
  EXPECT_TRUE(g.cfgs[0].free);
}

// A null counts as a missing key, here for the label, while a value of another wrong type throws
// (next test). Unknown keys are ignored, both in the record and inside a mod.
TEST(GameRecord, MissingNullAndPageOnlyKeysLeaveEmptyValues) {
  // The page passes the whole games entry back, with keys only it reads.
  auto g = json::parse(R"({
    "id": "seven", "steam": "251570", "label": null, "state": "running", "players": 3,
    "focus": {"x": 50, "y": 40, "zoom": 120}, "modList": [{"name": "x", "version": "1", "side": "both"}],
    "mods": [{"folder": "OnlyFolder", "extra": 1}]
  })").get<LGame>();
  EXPECT_EQ(g.id, "seven");
  EXPECT_EQ(g.label, "");
  EXPECT_TRUE(g.ts.empty());
  EXPECT_TRUE(g.cfgs.empty());
  EXPECT_FALSE(g.door || g.noEac || g.clearMods);
  ASSERT_EQ(g.mods.size(), 1u);
  EXPECT_EQ(g.mods[0].folder, "OnlyFolder");
  EXPECT_EQ(g.mods[0].size, 0);

  auto bare = json::parse(R"({"id": "plain"})").get<LGame>();
  EXPECT_TRUE(bare.mods.empty() && bare.ts.empty() && bare.cfgs.empty());
  EXPECT_EQ(gameKind(bare), GameKind::plain);
}

// One bad value fails the whole decode, even deep in a nested list, so the caller gets an
// exception and never a half-filled record.
TEST(GameRecord, ListedKeyOfTheWrongTypeThrows) {
  for (const char* text : {
           R"({"steam": 892970})",
           R"({"door": "yes"})",
           R"({"mods": {"folder": "x"}})",
           R"({"mods": [{"size": "12"}]})",
           R"({"ts": [{"pack": 1}]})",
           R"({"cfgs": ["a.cfg"]})",
           R"(["not", "a", "record"])",
           // Found by the fuzz target (fuzz/corpus/game_record/size_*):
           // sizes that no 64-bit integer holds were converted unchecked.
           R"({"mods": [{"size": 1e300}]})",
           R"({"ts": [{"size": -1e19}]})",
           R"({"cfgs": [{"size": 9223372036854775808}]})",
           R"({"cfgs": [{"size": 9.3e18}]})",
       }) {
    SCOPED_TRACE(text);
    // 9223372036854775808 is 2^63, one more than INT64_MAX, and is parsed as an unsigned integer;
    // 1e300, 9.3e18 and -1e19 are parsed as doubles. Both forms need a range check before the
    // conversion, and both must fail with the same exception type.
    EXPECT_THROW(json::parse(text).get<LGame>(), json::type_error);
  }
  // The largest sizes that fit still decode.
  auto g = json::parse(R"({"mods": [{"size": 9223372036854775807}, {"size": -9.2e18}, {"size": 12.0}]})").get<LGame>();
  EXPECT_EQ(g.mods[0].size, INT64_MAX);
  // A double holds -9.2e18 exactly, so an exact comparison is right. The 12.0 after it shows that
  // a size written as a floating-point number is accepted.
  EXPECT_EQ(g.mods[1].size, -9200000000000000000);
  EXPECT_EQ(g.mods[2].size, 12);
}

TEST(GameKind, DecidedFromTheRecordAlone) {
  // Both are filled by position, so a new or moved field in LMod or LPkg has to be followed here.
  // The cases vary only the Steam id and whether each list has an entry.
  const LMod mod{"m", "", "0123456789abcdef0123456789abcdef", "", 1};
  const LPkg pkg{"", "o", "n", "1.0.0", "", 1, false, ""};
  struct Case {
    const char* what;
    std::string steam;
    bool mods;
    bool ts;
    GameKind kind;
  } cases[] = {
      {"7 Days to Die with mods", "251570", true, false, GameKind::sevenDays},
      {"7 Days to Die without mods is plain", "251570", false, false, GameKind::plain},
      {"packages make a Thunderstore game whatever the id", "251570", true, true, GameKind::thunderstore},
      {"Valheim with packages", "892970", false, true, GameKind::thunderstore},
      {"Valheim without packages is plain", "892970", true, false, GameKind::plain},
      {"another game with mods", "440", true, false, GameKind::plain},
      {"no Steam id", "", true, false, GameKind::plain},
      {"the id must be exact", " 251570", true, false, GameKind::plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LGame g;
    g.steam = c.steam;
    if (c.mods) g.mods.push_back(mod);
    if (c.ts) g.ts.push_back(pkg);
    EXPECT_EQ(gameKind(g), c.kind);
  }
}

// The exact count makes this test fail when a game is added, so its row gets checked here too. The
// exe names are the ones setGameDir asks for in a chosen folder.
TEST(KnownGames, SevenDaysAndValheim) {
  const auto& games = knownGames();
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games.at("251570").appData, "7DaysToDie");
  EXPECT_EQ(games.at("251570").exe, "7DaysToDie.exe");
  EXPECT_EQ(games.at("892970").appData, "");
  EXPECT_EQ(games.at("892970").exe, "valheim.exe");
}

}  // namespace
}  // namespace twk
