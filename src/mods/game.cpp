#include "mods/game.h"

#include <re2/re2.h>

namespace twk {

namespace {

using nlohmann::json;

// The record's keys as an object. A record that is not an object at all is
// as wrong as a key of the wrong type, so the same type error is thrown.
const json::object_t& object(const json& j) { return j.get_ref<const json::object_t&>(); }

// Copies one listed key into its field. A missing key or a null keeps the
// zero value; any other value must convert, or nlohmann's type error reaches
// the bridge, which reports the call as failed.
template <typename T>
void take(const json::object_t& o, const char* key, T& field) {
  auto it = o.find(key);
  if (it == o.end() || it->second.is_null()) return;
  it->second.get_to(field);
}

}  // namespace

void from_json(const json& j, LMod& m) {
  const auto& o = object(j);
  take(o, "folder", m.folder);
  take(o, "target", m.target);
  take(o, "key", m.key);
  take(o, "sha256", m.sha256);
  take(o, "size", m.size);
}

void from_json(const json& j, LPkg& p) {
  const auto& o = object(j);
  take(o, "src", p.src);
  take(o, "owner", p.owner);
  take(o, "name", p.name);
  take(o, "version", p.version);
  take(o, "url", p.url);
  take(o, "size", p.size);
  take(o, "pack", p.pack);
  take(o, "sha", p.sha);
}

void from_json(const json& j, LCfg& c) {
  const auto& o = object(j);
  take(o, "name", c.name);
  take(o, "sha", c.sha);
  take(o, "size", c.size);
  take(o, "free", c.free);
}

void from_json(const json& j, LGame& g) {
  const auto& o = object(j);
  take(o, "id", g.id);
  take(o, "label", g.label);
  take(o, "steam", g.steam);
  take(o, "join", g.join);
  take(o, "address", g.address);
  take(o, "mods", g.mods);
  take(o, "ts", g.ts);
  take(o, "cfgs", g.cfgs);
  take(o, "noEac", g.noEac);
  take(o, "modded", g.modded);
  take(o, "connect", g.connect);
  take(o, "connectFolder", g.connectFolder);
  take(o, "password", g.password);
  take(o, "banner", g.banner);
  take(o, "door", g.door);
  take(o, "clearMods", g.clearMods);
}

GameKind gameKind(const LGame& g) {
  if (!g.ts.empty()) return GameKind::thunderstore;
  if (g.steam == "251570" && !g.mods.empty()) return GameKind::sevenDays;
  return GameKind::plain;
}

bool profileIdOK(const std::string& id) {
  static const RE2 idRe("[a-z0-9][a-z0-9-]{0,40}");
  return RE2::FullMatch(id, idRe);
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
