/*
 * Builds the demo's list of game servers together with each archive, config and banner the records
 * refer to. The add functions fill in one record after another; on the way they call a shared
 * Builder, which stores the bytes under a key and returns the JSON that describes them. Records
 * and bytes are tied together by the game's id, or by owner, name and version for packages. The
 * Builder collects everything in one DemoGames value, which buildDemoGames moves out at the end.
 */
#include "demo_games.h"

#include <vector>

#include "archives.h"
#include "demo_configs.h"
#include "images.h"
#include "state.h"

namespace twk::dev {

namespace {

using ojson = nlohmann::ordered_json;

// Collects the files while the records are written, so that every size and
// hash in a record is taken from the very bytes that are served.
class Builder {
 public:
  // The host is put straight in front of paths that begin with "/", so it must not end in a slash.
  explicit Builder(std::string host) : host_(std::move(host)) {}

  // A plain mod; its key is the start of its archive's hash, so a changed
  // archive always arrives under a new key.
  ojson mod(const std::string& game, const std::string& folder, const std::string& target,
            const std::vector<ZipEntry>& entries) {
    // The three variables are initialised from left to right, each from the one before. The key is
    // the first 32 characters of the hash.
    std::string zip = buildZip(entries), sha = sha256Hex(zip), key = sha.substr(0, 32);
    // The archive is copied, not moved, because its size is still read below. The game is part of
    // the key, so two games can hold the same archive independently.
    out_.modFiles[{game, key}] = zip;
    return {{"folder", folder}, {"target", target}, {"key", key}, {"sha256", sha}, {"size", zip.size()}};
  }

  // A Thunderstore package on the package host, at an address of the form
  // Thunderstore uses.
  ojson package(const std::string& owner, const std::string& name, const std::string& version, bool pack,
                const std::vector<ZipEntry>& entries) {
    std::string zip = buildZip(entries);
    // The same path, with its closing slash, is the storage key and the tail of the url. Changing
    // one without the other would leave the url pointing at no stored archive.
    std::string path = "/package/download/" + owner + "/" + name + "/" + version + "/";
    out_.packages[path] = zip;
    return {{"src", "thunderstore"}, {"owner", owner},     {"name", name},   {"version", version},
            {"url", host_ + path},   {"size", zip.size()}, {"pack", pack},   {"sha", sha256Hex(zip)}};
  }

  // A community plug-in, served by the community server itself.
  ojson plugin(const std::string& name, const std::string& version, const std::vector<ZipEntry>& entries) {
    // The url is relative, unlike that of a package, and carries no host. Name and version go into
    // the query unencoded, so they must be plain URL characters, as in "Harborcall" and "1.3.0".
    std::string zip = buildZip(entries);
    out_.plugins[{name, version}] = zip;
    return {{"src", "glim"},
            {"owner", "GLIMMERHOLM"},
            {"name", name},
            {"version", version},
            {"url", "/api/launcher/plugin?name=" + name + "&version=" + version},
            {"size", zip.size()},
            {"pack", false},
            {"sha", sha256Hex(zip)}};
  }

  // The name may contain a slash, as "Skaldwright/portal-colours.json" does. Storing a second text
  // under the same game and name replaces the first, while the record returned earlier keeps the
  // old hash.
  ojson cfg(const std::string& game, const std::string& name, const std::string& text, bool free) {
    out_.cfgFiles[{game, name}] = text;
    return {{"name", name}, {"sha", sha256Hex(text)}, {"size", text.size()}, {"free", free}};
  }

  // Stores the picture only; the record's "banner" value has to be set by the caller.
  void banner(const std::string& game, Picture p) { out_.banners[game] = std::move(p); }
  void add(ojson record) { out_.games.push_back(std::move(record)); }
  // Moves the collected data out, so it may be called once, after the last add.
  DemoGames take() { return std::move(out_); }

 private:
  std::string host_;
  DemoGames out_;
};

// A record with every key the launcher and the page read, at its empty value.
ojson record(const std::string& id, const std::string& label, const std::string& game, const std::string& steam,
             const std::string& state, int players, int maxPlayers) {
  // The ordered JSON type keeps the keys in this order, and setting an existing key later does not
  // move it. Empty lists are spelled ojson::array() because empty braces would not give an array.
  return {{"id", id},
          {"label", label},
          {"game", game},
          {"steam", steam},
          {"state", state},
          {"players", players},
          {"maxPlayers", maxPlayers},
          {"join", ""},
          {"address", ""},
          {"mods", ojson::array()},
          {"ts", ojson::array()},
          {"cfgs", ojson::array()},
          {"noEac", false},
          {"modded", false},
          {"connect", false},
          {"connectFolder", ""},
          {"password", ""},
          {"banner", ""},
          {"door", false},
          {"color", "#2f5d7c"},
          {"button", "#39c6f4"},
          {"focus", {{"x", 50}, {"y", 50}, {"zoom", 100}}},
          {"desc", ""},
          {"changelog", ojson::array()},
          {"modList", ojson::array()},
          {"modsBytes", 0},
          {"map", false},
          {"bases", false}};
}

// The callers use ISO dates and may leave the version empty for news without a release, such as a
// move to another machine.
ojson change(const std::string& version, const std::string& date, const std::string& text, ojson autoItems) {
  return {{"version", version}, {"date", date}, {"text", text}, {"auto", std::move(autoItems)}};
}
// The kinds in use are "add", "update" and "remove"; the side says where the mod runs, "client" or
// "both".
ojson item(const std::string& kind, const std::string& name, const std::string& side) {
  return {{"kind", kind}, {"name", name}, {"side", side}};
}
ojson listed(const std::string& name, const std::string& version, const std::string& side) {
  return {{"name", name}, {"version", version}, {"side", side}};
}

// Each element must have a "size", since a lookup on a const object cannot add a missing key. An
// empty list gives 0.
long long sizeSum(const ojson& list) {
  long long n = 0;
  for (const auto& x : list) n += x["size"].get<long long>();
  return n;
}

// All three helpers keep the proportion 8:3. At three bytes a pixel, 480 by 180 takes 259200
// bytes, where 640 by 240 would take 460800.
Picture png(const Scenery& s) { return {"image/png", encodePng(paintScenery(640, 240, s))}; }
Picture jpeg(const Scenery& s) { return {"image/jpeg", encodeJpeg(paintScenery(640, 240, s), 88)}; }
// Lossless WebP stores three bytes a pixel here, so this one is smaller.
Picture webp(const Scenery& s) { return {"image/webp", encodeWebpLossless(paintScenery(480, 180, s))}; }

// The files every Thunderstore package carries at its top. Only the length of the name varies the
// icon's input, so two names of equal length are painted from the same values. The explicit
// uint32_t is needed because braces do not allow narrowing from size_t.
std::vector<ZipEntry> thunderstoreTop(const std::string& name, const std::string& version, const std::string& about) {
  return {{"manifest.json", thunderstoreManifest(name, version, about)},
          {"README.md", readme(name, about)},
          {"icon.png", encodePng(paintScenery(64, 64, {0x24364b, 0x39c6f4, 0xffe7a8, 0x3d4f6b, 0x1c2a3a, 0x24506e,
                                                      uint32_t(name.size())}))}};
}

// Appends b to its own copy of a. Archives keep the order of entries, so the manifest, read-me and
// icon come first; duplicate names are not removed.
std::vector<ZipEntry> with(std::vector<ZipEntry> a, const std::vector<ZipEntry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The fullest record: packages, a plug-in, configs, a password, the map and the bases. The id must
// be the same in the record, the configs and the banner, which is why it is held in one constant.
// The addresses in these records lie in a range reserved for documentation.
void addValheim(Builder& b) {
  const std::string id = "vh-main";
  ojson r = record(id, "Glimmerholm – Ashlands", "Valheim", "892970", "running", 7, 10);
  r["address"] = "203.0.113.10:2456";
  r["password"] = "tidelight";
  r["modded"] = true;
  r["connect"] = true;
  r["door"] = true;

  // The BepInEx pack laid out as Thunderstore's pack is: its files under one
  // top folder, the package's own manifest, read-me and icon beside it.
  const std::string top = "BepInExPack_Valheim/";
  std::vector<ZipEntry> pack = with(
      thunderstoreTop("BepInExPack_Valheim", "5.4.2202", "BepInEx pack for Valheim, unstripped corlib included."),
      {{"CHANGELOG.md", "## 5.4.2202\n\n- BepInEx 5.4.22\n"},
       {top, ""},
       {top + "winhttp.dll", standIn("winhttp.dll (Unity Doorstop 4)", 26 * 1024)},
       {top + "doorstop_config.ini", doorstopIni()},
       {top + "changelog.txt", "5.4.2202: BepInEx 5.4.22, Doorstop 4\n"},
       {top + "start_game_bepinex.sh", "#!/bin/sh\n# Starts Valheim with BepInEx on Linux.\nexec ./valheim.x86_64 \"$@\"\n"},
       {top + "BepInEx/", ""},
       {top + "BepInEx/config/BepInEx.cfg", bepinexCfg(false)},
       {top + "BepInEx/core/0Harmony.dll", standIn("0Harmony.dll", 210 * 1024)},
       {top + "BepInEx/core/BepInEx.dll", standIn("BepInEx.dll", 120 * 1024)},
       {top + "BepInEx/core/BepInEx.Preloader.dll", standIn("BepInEx.Preloader.dll", 44 * 1024)},
       {top + "BepInEx/core/BepInEx.Harmony.dll", standIn("BepInEx.Harmony.dll", 12 * 1024)},
       {top + "BepInEx/core/Mono.Cecil.dll", standIn("Mono.Cecil.dll", 330 * 1024)},
       {top + "BepInEx/core/MonoMod.RuntimeDetour.dll", standIn("MonoMod.RuntimeDetour.dll", 100 * 1024)},
       {top + "BepInEx/core/MonoMod.Utils.dll", standIn("MonoMod.Utils.dll", 150 * 1024)},
       {top + "BepInEx/plugins/", ""},
       {top + "unstripped_corlib/mscorlib.dll", standIn("mscorlib.dll (unstripped)", 420 * 1024)},
       {top + "unstripped_corlib/System.dll", standIn("System.dll (unstripped)", 250 * 1024)},
       {top + "unstripped_corlib/UnityEngine.CoreModule.dll", standIn("UnityEngine.CoreModule.dll", 180 * 1024)}});

  // Ordinary packages in the layouts packages come in: files under
  // plugins/, under BepInEx/plugins/ with a config, at the top, and a
  // patcher.
  ojson ts = ojson::array();
  // The only package with the pack flag set.
  ts.push_back(b.package("denikson", "BepInExPack_Valheim", "5.4.2202", true, pack));
  // The version is written by hand in several places: the address, the manifest and the mod list
  // below, here also the changelog. An update has to change them all.
  ts.push_back(b.package("ValheimModding", "Jotunn", "2.20.1", false,
                         with(thunderstoreTop("Jotunn", "2.20.1", "Jötunn, the Valheim library."),
                              {{"CHANGELOG.md", "## 2.20.1\n\n- Fixes for the Ashlands update\n"},
                               {"plugins/Jotunn.dll", standIn("Jotunn.dll", 380 * 1024)},
                               {"plugins/Jotunn.xml", "<?xml version=\"1.0\"?>\n<doc><assembly><name>Jotunn</name></assembly></doc>\n"}})));
  ts.push_back(b.package("Skaldwright", "BetterPortals", "1.4.0", false,
                         with(thunderstoreTop("BetterPortals", "1.4.0", "Portals that carry ore, with colours."),
                              {{"BepInEx/plugins/BetterPortals/BetterPortals.dll", standIn("BetterPortals.dll", 96 * 1024)},
                               {"BepInEx/plugins/BetterPortals/Assets/portal.bundle", standIn("portal.bundle", 160 * 1024)}})));
  // The presets config travels inside this package, while the main FarmGrid config comes from the
  // catalogue below.
  ts.push_back(b.package("Runemoss", "FarmGrid", "0.9.3", false,
                         with(thunderstoreTop("FarmGrid", "0.9.3", "Plant in straight rows."),
                              {{"FarmGrid.dll", standIn("FarmGrid.dll", 48 * 1024)},
                               {"config/Runemoss.FarmGrid.Presets.cfg", farmGridPresetsCfg()}})));
  ts.push_back(b.package("Skaldwright", "LoadFix", "1.0.2", false,
                         with(thunderstoreTop("LoadFix", "1.0.2", "Faster world loading."),
                              {{"patchers/LoadFix.Patcher.dll", standIn("LoadFix.Patcher.dll", 20 * 1024)},
                               {"plugins/LoadFix.dll", standIn("LoadFix.dll", 28 * 1024)}})));
  // The plug-in stands in the same list as the packages and differs by its "src" value. Its
  // archive has a manifest but no read-me or icon.
  ts.push_back(b.plugin("Harborcall", "1.3.0",
                        {{"manifest.json", thunderstoreManifest("Harborcall", "1.3.0", "GLIMMERHOLM's connection plug-in.")},
                         {"plugins/Harborcall.dll", standIn("Harborcall.dll", 64 * 1024)}}));
  r["ts"] = ts;
  // Must follow the last push_back. It adds up the archive sizes, the plug-in's included, but not
  // the configs.
  r["modsBytes"] = sizeSum(ts);

  // BepInEx's own config and the server rules are not free; the other three are. The names are
  // catalogue names and need not match a plugin's GUID in upper and lower case.
  r["cfgs"] = {b.cfg(id, "BepInEx.cfg", bepinexCfg(true), false),
               b.cfg(id, "skaldwright.betterportals.cfg", betterPortalsCfg(), true),
               b.cfg(id, "Runemoss.FarmGrid.cfg", farmGridCfg(), true),
               b.cfg(id, "glimmerholm.serverrules.cfg", serverRulesCfg(), false),
               b.cfg(id, "Skaldwright/portal-colours.json", portalColoursJson(), true)};

  // The record gets a non-empty "banner" wherever a picture is stored. The value is written by
  // hand and not derived from the picture, so a new picture does not change it.
  b.banner(id, png({0x1b3a5c, 0xf2a65a, 0xffe7a8, 0x3d4f6b, 0x1c2a3a, 0x24506e, 3}));
  r["banner"] = "2";
  r["color"] = "#2f5d7c";
  r["button"] = "#f2a65a";
  r["focus"] = {{"x", 62}, {"y", 40}, {"zoom", 110}};
  r["desc"] =
      "**Glimmerholm's main world** since spring – Ashlands are open.\n"
      "\n"
      "- Portals carry ore and metal\n"
      "- Raids only with three or more players online\n"
      "- Bases and the live map right here in the launcher\n"
      "\n"
      "House rules: https://glimmerholm.example/valheim/rules";
  // Entries run from newest to oldest; nothing sorts them here. The last one has neither a version
  // nor any mod changes.
  r["changelog"] = {
      change("2.4.0", "2025-11-02", "Ashlands opened – **portals carry ore** now.",
             {item("add", "Better Portals", "both"), item("update", "Jotunn", "both")}),
      change("2.3.1", "2025-09-14", "A planting grid for the new fields.",
             {item("add", "FarmGrid", "client"), item("remove", "PlantEasily", "client")}),
      change("", "2025-08-01", "The server moved to a faster machine.", ojson::array())};
  // This list is for display and is not derived from "ts". It names two server-side mods that have
  // no archive here, and leaves out the BepInEx pack, which does have one. A changed package
  // therefore has to be changed here by hand.
  r["modList"] = {listed("Jotunn", "2.20.1", "both"),          listed("Better Portals", "1.4.0", "both"),
                  listed("FarmGrid", "0.9.3", "client"),       listed("LoadFix", "1.0.2", "client"),
                  listed("Harborcall", "1.3.0", "client"),     listed("ServerCharacters", "1.4.7", "server"),
                  listed("Glimmerholm Server Rules", "2.1.0", "server")};
  r["map"] = true;
  r["bases"] = true;
  b.add(r);
}

// Uses "mods" archives instead of Thunderstore packages. Each b.mod call stores its archive and
// returns the entry for the list, so a mod added here needs no further step to have its bytes
// stored.
void addSevenDays(Builder& b) {
  const std::string id = "7d-horde";
  ojson r = record(id, "Horde Night – Navezgane", "7 Days to Die", "251570", "running", 3, 8);
  r["address"] = "203.0.113.20:26900";
  r["noEac"] = true;
  r["modded"] = true;
  r["connect"] = true;
  // Names the folder of the first mod below; the two have to be renamed together.
  r["connectFolder"] = "GlimConnect";
  // Profile mods (empty target, and "appdata", which for this game also
  // means the profile) and one mod for the game folder itself.
  r["mods"] = {
      b.mod(id, "GlimConnect", "",
            {{"GlimConnect/ModInfo.xml", modInfoXml("GlimConnect", "Glimmerholm Connect", "1.2.0")},
             {"GlimConnect/GlimConnect.dll", standIn("GlimConnect.dll", 40 * 1024)}}),
      b.mod(id, "HordeNight", "",
            {{"HordeNight/ModInfo.xml", modInfoXml("HordeNight", "Horde Night", "3.0.1")},
             {"HordeNight/Config/gamestages.xml", "<config>\n  <gamestage stage=\"1\" />\n</config>\n"},
             {"HordeNight/Config/entitygroups.xml", "<entitygroups>\n  <entitygroup name=\"glimHorde\" />\n</entitygroups>\n"}}),
      b.mod(id, "BiggerBackpack", "appdata",
            {{"BiggerBackpack/ModInfo.xml", modInfoXml("BiggerBackpack", "Bigger Backpack", "2.2.0")},
             {"BiggerBackpack/Config/XUi/windows.xml", "<configs>\n  <set xpath=\"/windows/window[@name='windowBackpack']/@height\">520</set>\n</configs>\n"},
             {"BiggerBackpack/UIAtlases/ItemIconAtlas/glimBackpack.png",
              encodePng(paintScenery(80, 80, {0x3d2a1c, 0xc28b4a, 0xffe7a8, 0x5b3f28, 0x2a1c12, 0x3d2a1c, 5}))}}),
      b.mod(id, "GlimSplash", "game",
            {{"README.txt", "Loading screen of the Glimmerholm server; goes into the game folder.\r\n"},
             {"GlimSplash/Data/Config/loadingscreen.xml", "<loadingscreen>\n  <tip key=\"glimmerholm\" />\n</loadingscreen>\n"},
             {"GlimSplash/Data/Textures/glim_splash.bin", standIn("glim_splash texture", 220 * 1024)}})};
  // Read back from the finished record, so it has to come after "mods" is set.
  r["modsBytes"] = sizeSum(r["mods"]);
  b.banner(id, jpeg({0x2a0f0f, 0xd0643a, 0xffd27a, 0x4a2424, 0x1e0e0e, 0x3a2a2a, 8}));
  r["banner"] = "1";
  r["color"] = "#6b2f2f";
  r["button"] = "#e0533d";
  r["focus"] = {{"x", 40}, {"y", 55}, {"zoom", 100}};
  r["desc"] =
      "Blood moon every **7th night**, hordes scaled to the players online.\n"
      "- Bigger backpack for everyone\n"
      "- Started without EasyAntiCheat, the launcher connects you";
  r["changelog"] = {change("1.8.0", "2025-10-20", "Horde Night 3 and a larger backpack.",
                           {item("update", "Horde Night", "both"), item("add", "Bigger Backpack", "both")})};
  // Display names differ from folder names: "Glimmerholm loading screen" is the GlimSplash folder
  // and has no version. Nothing in the code links the two lists. Server Tools runs on the server
  // only and has no archive.
  r["modList"] = {listed("Glimmerholm Connect", "1.2.0", "client"), listed("Horde Night", "3.0.1", "both"),
                  listed("Bigger Backpack", "2.2.0", "both"),       listed("Glimmerholm loading screen", "", "client"),
                  listed("Server Tools", "5.1", "server")};
  b.add(r);
}

// Covers three different targets in one record: "game", the empty default and "Mods". It has no
// configs and leaves "modded" and "connect" at false.
void addConan(Builder& b) {
  const std::string id = "conan-isle";
  ojson r = record(id, "Isle of Siptah PvE", "Conan Exiles", "440900", "running", 12, 40);
  r["address"] = "203.0.113.30:7777";
  // Repeats the host and port of the address by hand, so both lines have to change together.
  r["join"] = "steam://connect/203.0.113.30:7777";
  r["mods"] = {
      b.mod(id, "GlimmerCore", "game",
            {{"readme.txt", "Unpacked flat into the game folder; this file stays out.\r\n"},
             {"GlimmerCore/ConanSandbox/Config/DefaultGlimmer.ini", crlf("[Glimmer]\nServerName=Isle of Siptah PvE\n")},
             {"GlimmerCore/ConanSandbox/Content/Movies/glimmer_intro.bk2", standIn("glimmer_intro.bk2", 300 * 1024)}}),
      b.mod(id, "Pippi", "", {{"Pippi/Pippi.pak", standIn("Pippi.pak", 420 * 1024)}}),
      b.mod(id, "EmberLights", "Mods", {{"EmberLights/EmberLights.pak", standIn("EmberLights.pak", 180 * 1024)}})};
  r["modsBytes"] = sizeSum(r["mods"]);
  // The only banner served as WebP; the others are PNG or JPEG.
  b.banner(id, webp({0x10304a, 0x7fd0c8, 0xfff4c2, 0x2d5a4a, 0x173328, 0x1d6a8a, 12}));
  r["banner"] = "4";
  r["color"] = "#1d6a8a";
  r["button"] = "#7fd0c8";
  r["focus"] = {{"x", 50}, {"y", 35}, {"zoom", 120}};
  r["desc"] = "PvE on the isle – **no raids**, clans of up to six.\n- Thralls work twice as fast\n- Purge on weekends";
  r["changelog"] = {change("", "2025-10-05", "Ember lights for the festival.", {item("add", "Ember Lights", "both")})};
  r["modList"] = {listed("Glimmer Core", "1.0.0", "both"), listed("Pippi", "3.1", "both"),
                  listed("Ember Lights", "0.4", "both")};
  b.add(r);
}

// Short records that, together with the full ones, show seven states: running, starting, stopped,
// failed, crashing, unknown and vm-off. Whatever is not set here keeps the empty value from
// record(), so these servers have no mods, configs or changelog.
void addOthers(Builder& b) {
  ojson arena = record("arena", "Friday Arena", "Counter-Strike 2", "730", "running", 4, 10);
  arena["address"] = "203.0.113.40:27015";
  arena["color"] = "#3d3d6b";
  arena["desc"] = "Every Friday from 20:00, five against five.";
  b.add(arena);

  // Shares the game and Steam number with the main Valheim server, so only the id tells the two
  // apart.
  ojson creative = record("vh-creative", "Builders' Meadow", "Valheim", "892970", "starting", 0, 10);
  creative["address"] = "203.0.113.11:2456";
  creative["join"] = "steam://connect/203.0.113.11:2456";
  b.banner("vh-creative", png({0x5a8fc0, 0xcfe6d8, 0xffffff, 0x6f9a6a, 0x3f6b3a, 0x4a88a8, 21}));
  creative["banner"] = "1";
  creative["color"] = "#3f6b3a";
  creative["desc"] = "Creative mode, no enemies – build in peace.";
  b.add(creative);

  // A stopped server has 0 players, whereas the failed, unknown and vm-off ones below have -1.
  ojson classic = record("7d-classic", "Classic Wasteland", "7 Days to Die", "251570", "stopped", 0, 8);
  classic["address"] = "203.0.113.21:26900";
  b.banner("7d-classic", jpeg({0x30302a, 0xb8a070, 0xfff0c0, 0x55503f, 0x2b2820, 0x3b3a30, 17}));
  classic["banner"] = "1";
  classic["color"] = "#55503f";
  classic["desc"] = "Vanilla 7 Days to Die, back for the next alpha.";
  b.add(classic);

  // Sets neither a banner nor a description, so both stay empty strings.
  ojson zomboid = record("pz-town", "Muldraugh Survivors", "Project Zomboid", "108600", "failed", -1, 16);
  zomboid["address"] = "203.0.113.50:16261";
  zomboid["color"] = "#4a5a2a";
  b.add(zomboid);

  ojson ark = record("ark-isle", "The Island", "ARK: Survival Evolved", "346110", "crashing", 0, 20);
  ark["address"] = "203.0.113.60:7777";
  b.banner("ark-isle", jpeg({0x0f2a3a, 0x5fb0a0, 0xfff8d0, 0x2f6a4a, 0x143a28, 0x1a5070, 29}));
  ark["banner"] = "3";
  ark["color"] = "#2f6a4a";
  b.add(ark);

  ojson rust = record("rust-wild", "Wild Coast", "Rust", "252490", "unknown", -1, 50);
  rust["address"] = "203.0.113.70:28015";
  rust["color"] = "#7a3f1f";
  b.add(rust);

  // The address stays empty as well, which makes this the one record without any.
  ojson embers = record("em-vale", "Embervale", "Enshrouded", "1203620", "vm-off", -1, 16);
  embers["color"] = "#5a3f7a";
  embers["desc"] = "The machine sleeps while nobody plays; ask the team to wake it.";
  b.add(embers);
}

}  // namespace

// The order of these calls is the order of the games in the list. The Builder lives only for this
// call, and its contents are moved into the result.
DemoGames buildDemoGames(const std::string& packageHost) {
  Builder b(packageHost);
  addValheim(b);
  addSevenDays(b);
  addConan(b);
  addOthers(b);
  return b.take();
}

}  // namespace twk::dev
