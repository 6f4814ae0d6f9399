#include "games/game.h"

#include "base/json_fields.h"

namespace twk {

using nlohmann::json;

void from_json(const json& j, LMod& m) {
  takeField(j, "folder", m.folder);
  takeField(j, "target", m.target);
  takeField(j, "key", m.key);
  takeField(j, "sha256", m.sha256);
  takeField(j, "size", m.size);
}

void from_json(const json& j, LPkg& p) {
  takeField(j, "src", p.src);
  takeField(j, "owner", p.owner);
  takeField(j, "name", p.name);
  takeField(j, "version", p.version);
  takeField(j, "url", p.url);
  takeField(j, "size", p.size);
  takeField(j, "pack", p.pack);
  takeField(j, "sha", p.sha);
}

void from_json(const json& j, LCfg& c) {
  takeField(j, "name", c.name);
  takeField(j, "sha", c.sha);
  takeField(j, "size", c.size);
  takeField(j, "free", c.free);
}

void from_json(const json& j, LGame& g) {
  takeField(j, "id", g.id);
  takeField(j, "label", g.label);
  takeField(j, "steam", g.steam);
  takeField(j, "join", g.join);
  takeField(j, "address", g.address);
  takeField(j, "mods", g.mods);
  takeField(j, "ts", g.ts);
  takeField(j, "cfgs", g.cfgs);
  takeField(j, "noEac", g.noEac);
  takeField(j, "modded", g.modded);
  takeField(j, "connect", g.connect);
  takeField(j, "connectFolder", g.connectFolder);
  takeField(j, "password", g.password);
  takeField(j, "banner", g.banner);
  takeField(j, "door", g.door);
  takeField(j, "clearMods", g.clearMods);
}

GameKind gameKind(const LGame& g) {
  if (!g.ts.empty()) return GameKind::thunderstore;
  if (g.steam == "251570" && !g.mods.empty()) return GameKind::sevenDays;
  return GameKind::plain;
}

const std::map<std::string, gameInfo>& knownGames() {
  // Built on first use and only read afterwards.
  static const std::map<std::string, gameInfo> games{
      {"251570", {"7DaysToDie", "7DaysToDie.exe"}},
      {"892970", {"", "valheim.exe"}},
  };
  return games;
}

}  // namespace twk
