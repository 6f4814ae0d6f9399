#include <gtest/gtest.h>

#include "configs/bep_cfg.h"

namespace twk {
namespace {

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string id(const std::string& section, const std::string& key) { return cfgIdentity(section, key); }

// A plug-in's file as BepInEx writes it: the header naming the plug-in,
// a blank line, then the settings with their comment blocks.
const std::string portals = R"(## Settings file was created by plugin Better Portals v1.4.0
## Plugin GUID: skaldwright.betterportals

[General]

## Lets carts, ore and metal bars pass through portals.
# Setting type: Boolean
# Default value: true
AllowOres = true

## Longest distance in metres between two linked portals.
##
## 0 means no limit.
# Setting type: Int32
# Default value: 0
# Acceptable value range: From 0 to 100
MaxDistance = 80

## Share of the fuel a trip costs.
# Setting type: Single
# Default value: 1
# Acceptable value range: From 0 to 1 inclusive
FuelShare = 0.5

[Look]

## How bright the glow is.
# Setting type: Quality
# Default value: Medium
# Acceptable values: Low, Medium, , High
Glow = High

## Effects shown while a portal is in use.
# Setting type: PortalEffects
# Default value: Sparks, Sound
# Acceptable values: None, Sparks, Sound
# Multiple values can be set at the same time by separating them with , (e.g. Debug, Warning)
Effects = Sparks, Sound

## The text under a portal's name.
# Setting type: String
# Default value: to=there
Label = a=b
   Spacing   =  5
)";

CfgEntry entry(std::string section, std::string key, std::string value) {
  CfgEntry e;
  e.section = std::move(section);
  e.key = std::move(key);
  e.value = std::move(value);
  return e;
}

std::vector<CfgEntry> portalsEntries() {
  std::vector<CfgEntry> want;
  CfgEntry e = entry("General", "AllowOres", "true");
  e.desc = "Lets carts, ore and metal bars pass through portals.";
  e.type = "Boolean";
  e.def = "true";
  want.push_back(e);
  e = entry("General", "MaxDistance", "80");
  e.desc = "Longest distance in metres between two linked portals.\n\n0 means no limit.";
  e.type = "Int32";
  e.def = "0";
  e.min = "0";
  e.max = "100";
  want.push_back(e);
  e = entry("General", "FuelShare", "0.5");
  e.desc = "Share of the fuel a trip costs.";
  e.type = "Single";
  e.def = "1";
  want.push_back(e);
  e = entry("Look", "Glow", "High");
  e.desc = "How bright the glow is.";
  e.type = "Quality";
  e.def = "Medium";
  e.choices = {"Low", "Medium", "High"};
  want.push_back(e);
  e = entry("Look", "Effects", "Sparks, Sound");
  e.desc = "Effects shown while a portal is in use.";
  e.type = "PortalEffects";
  e.def = "Sparks, Sound";
  e.choices = {"None", "Sparks", "Sound"};
  e.multi = true;
  want.push_back(e);
  e = entry("Look", "Label", "a=b");
  e.desc = "The text under a portal's name.";
  e.type = "String";
  e.def = "to=there";
  want.push_back(e);
  // Nothing above it since Label's line cleared the record.
  want.push_back(entry("Look", "Spacing", "5"));
  return want;
}

void expectEntries(const std::vector<CfgEntry>& got, const std::vector<CfgEntry>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].key);
    nlohmann::json g = got[i], w = want[i];
    EXPECT_EQ(g, w);
  }
}

TEST(BepCfgParse, ReadsBepInExFileWithLfOrCrLf) {
  // The header's "##" lines and the blank line after them stay out of the
  // first setting's description; CR LF reads exactly like LF.
  expectEntries(parseBepCfg(portals), portalsEntries());
  expectEntries(parseBepCfg(crlf(portals)), portalsEntries());
}

TEST(BepCfgParse, EntryJsonLeavesOutEmptyFields) {
  auto entries = parseBepCfg(portals);
  EXPECT_EQ(nlohmann::json(entries[6]), (nlohmann::json{{"section", "Look"}, {"key", "Spacing"}, {"value", "5"}}));
  EXPECT_EQ(nlohmann::json(entries[4]),
            (nlohmann::json{{"section", "Look"},
                            {"key", "Effects"},
                            {"value", "Sparks, Sound"},
                            {"desc", "Effects shown while a portal is in use."},
                            {"type", "PortalEffects"},
                            {"default", "Sparks, Sound"},
                            {"choices", {"None", "Sparks", "Sound"}},
                            {"multi", true}}));
  EXPECT_EQ(nlohmann::json(entries[1])["min"], "0");
}

TEST(BepCfgParse, CommentsAndLinesEdgeCases) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<CfgEntry> want;
  };
  auto with = [](CfgEntry e, auto fill) {
    fill(e);
    return e;
  };
  std::vector<Case> cases{
      {"settings before the first section are not read", "Early = 1\n[S]\nKey = 2\n", {entry("S", "Key", "2")}},
      {"a section line clears the pending description",
       "## about the section\n[S]\nKey = 1\n",
       {entry("S", "Key", "1")}},
      {"a line without '=' keeps the pending description",
       "[S]\n## the key\nnot a setting\nKey = 1\n",
       {with(entry("S", "Key", "1"), [](CfgEntry& e) { e.desc = "the key"; })}},
      {"an empty '##' adds a line break only after text",
       "[S]\n##\n## one\n##\n## two\nKey = 1\n",
       {with(entry("S", "Key", "1"), [](CfgEntry& e) { e.desc = "one\n\ntwo"; })}},
      {"the first fitting prefix wins; other comments are ignored",
       "[S]\n# Setting type: Default value: 3\n# a remark of the author\n#Default value:x\nKey = 1\n",
       {with(entry("S", "Key", "1"), [](CfgEntry& e) {
         e.type = "Default value: 3";
         e.def = "x";
       })}},
      {"a range must be exactly 'From a to b'",
       "[S]\n# Acceptable value range: From -1.5 to 2e3\nA = 1\n\n# Acceptable value range: from 0 to 1\nB = 1\n",
       {with(entry("S", "A", "1"),
             [](CfgEntry& e) {
               e.min = "-1.5";
               e.max = "2e3";
             }),
        entry("S", "B", "1")}},
      {"key and value trimmed, the value may be empty", "[S]\n\tKey\t=\t\n = v\n", {entry("S", "Key", ""), entry("S", "", "v")}},
      {"a duplicate setting is read twice", "[S]\nK = 1\nK = 2\n", {entry("S", "K", "1"), entry("S", "K", "2")}},
      {"indented section and lone CR at the end of a line", "  [A B]  \r\nK = v\r", {entry("A B", "K", "v")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectEntries(parseBepCfg(c.text), c.want);
  }
}

TEST(BepCfgSet, WritesValuesAndKeepsEverythingElse) {
  struct Case {
    const char* what;
    std::string text;
    std::map<std::string, std::string> vals;
    std::string want;
  };
  std::vector<Case> cases{
      {"a value holding '=' is replaced whole", "[S]\nKey = a=b\n", {{id("S", "Key"), "c"}}, "[S]\nKey = c\n"},
      {"indentation stays, spaces around '=' become one",
       "[S]\n   Key   =  5\n",
       {{id("S", "Key"), "7"}},
       "[S]\n   Key = 7\n"},
      {"the section decides", "[A]\nK = 1\n[B]\nK = 1\n", {{id("B", "K"), "2"}}, "[A]\nK = 1\n[B]\nK = 2\n"},
      {"a twice-set key is written in both places", "[S]\nK = 1\nX = 0\nK = 1", {{id("S", "K"), "3"}}, "[S]\nK = 3\nX = 0\nK = 3"},
      {"unknown identities add nothing", "[S]\nK = 1\n", {{id("S", "Other"), "2"}, {id("T", "K"), "2"}}, "[S]\nK = 1\n"},
      {"settings before the first section under the empty name",
       "K = 1\n[S]\nK = 1\n",
       {{id("", "K"), "2"}},
       "K = 2\n[S]\nK = 1\n"},
      {"comments that look like settings stay",
       "[S]\n# K = 1\n## K = 1\nK = 1\n",
       {{id("S", "K"), "2"}},
       "[S]\n# K = 1\n## K = 1\nK = 2\n"},
      {"CR kept on rewritten and other lines", "[S]\r\n# c\r\nK = 1\r\nL = 1\r\n", {{id("S", "K"), "2"}},
       "[S]\r\n# c\r\nK = 2\r\nL = 1\r\n"},
      {"no line end added or taken at the end", "[S]\nK = 1", {{id("S", "K"), ""}}, "[S]\nK = "},
      // Found by the fuzz target (fuzz/corpus/bep_cfg/section_from_value):
      // written, the line would read "[K = 2]", a section header.
      {"a value that would make the line a section header is not written",
       "[S]\n[K = 1\nL = 1\n",
       {{id("S", "[K"), "2]"}, {id("S", "L"), "3"}},
       "[S]\n[K = 1\nL = 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(setBepCfg(c.text, c.vals), c.want);
  }
}

TEST(BepCfgSet, RoundTripOnRealFile) {
  // Every setting changed in the CR LF file: the parse sees the new values,
  // and the result is the LF result with CR LF line ends.
  std::map<std::string, std::string> vals{{id("General", "MaxDistance"), "40"},
                                          {id("Look", "Label"), "x = y"},
                                          {id("Look", "Spacing"), "7"}};
  std::string lf = setBepCfg(portals, vals);
  std::string windows = setBepCfg(crlf(portals), vals);
  EXPECT_EQ(windows, crlf(lf));
  EXPECT_NE(lf.find("\n   Spacing = 7\n"), std::string::npos);
  auto got = parseBepCfg(windows);
  auto want = portalsEntries();
  want[1].value = "40";
  want[5].value = "x = y";
  want[6].value = "7";
  expectEntries(got, want);
  EXPECT_EQ(setBepCfg(crlf(portals), {}), crlf(portals));
}

}  // namespace
}  // namespace twk
