#include "mods/installed.h"

#include <optional>
#include <system_error>

#include "base/files.h"
#include "base/json_fields.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "games/steam.h"
#include "platform/platform.h"

namespace twk {

namespace {

// The record as text. A path that is not UTF-8 cannot be written as JSON;
// that is an error of the write, never a fault that ends the run with files
// on disk and no record naming them.
Result<std::string> encode(const installed& r) {
  nlohmann::ordered_json j = r;
  try {
    return j.dump(1);
  } catch (const nlohmann::json::type_error&) {
    return fail(L("Ein Pfad dieser Mod ist kein gültiges UTF-8 – abgebrochen",
                  "A path of this mod is not valid UTF-8 – stopped"));
  }
}

// Reads and decodes a record file; nothing when it is missing, unreadable or
// not a record.
std::optional<installed> readRecord(const fs::path& path) {
  auto text = readFile(path);
  if (!text) return std::nullopt;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  try {
    return j.get<installed>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Earlier versions kept a single record in data/mods.json. It moves once to
// the file of its own game; until that works it stays where it is, and a
// record without a usable Steam id is never moved or used.
void moveOldRecord() {
  fs::path old = dataDir() / "mods.json";
  auto rec = readRecord(old);
  if (!rec || rec->app.empty() || !steamIdOK(rec->app)) return;
  auto text = encode(*rec);
  if (!text || !writeFileAtomic(installedPath(rec->app), *text)) return;
  std::error_code ec;
  fs::remove(old, ec);
}

}  // namespace

fs::path installedPath(const std::string& steam) { return dataDir() / ("mods-" + steam + ".json"); }

installed readInstalled(const fs::path& path) { return readRecord(path).value_or(installed{}); }

Result<void> writeInstalled(const fs::path& path, const installed& rec) {
  auto text = encode(rec);
  if (!text) return tl::unexpected(text.error());
  return writeFileAtomic(path, *text);
}

void to_json(nlohmann::ordered_json& j, const instMod& m) {
  j = nlohmann::ordered_json{{"key", m.key}, {"folder", m.folder}, {"files", m.files}};
  if (!m.backup.empty()) j["backup"] = m.backup;
}

void from_json(const nlohmann::json& j, instMod& m) {
  takeField(j, "key", m.key);
  takeField(j, "folder", m.folder);
  takeField(j, "files", m.files);
  takeField(j, "backup", m.backup);
}

void to_json(nlohmann::ordered_json& j, const installed& r) {
  j = nlohmann::ordered_json{{"server", r.server}, {"app", r.app}, {"mods", nlohmann::ordered_json::array()}};
  for (const auto& m : r.mods) j["mods"].push_back(nlohmann::ordered_json(m));
}

void from_json(const nlohmann::json& j, installed& r) {
  takeField(j, "server", r.server);
  takeField(j, "app", r.app);
  takeField(j, "mods", r.mods);
}

installed loadInstalled(const std::string& steam) {
  moveOldRecord();
  if (!steamIdOK(steam)) return {};
  return readRecord(installedPath(steam)).value_or(installed{});
}

Result<void> saveInstalled(const std::string& server, const std::string& steam, const std::vector<instMod>& mods) {
  if (!steamIdOK(steam)) return fail("?");
  return writeInstalled(installedPath(steam), installed{server, steam, mods});
}

Result<ModTarget> targetDir(const std::string& steam, const std::string& target, const fs::path& game) {
  if (target == "game") return ModTarget{game, true};
  if (target == "appdata") {
    const auto& known = knownGames();
    auto appData = platform::envVar("APPDATA");
    auto it = known.find(steam);
    if (it == known.end() || !appData || appData->empty()) {
      return fail(L("Für dieses Spiel kennt Tidewick den AppData-Ordner nicht",
                    "Tidewick does not know the AppData folder of this game"));
    }
    fs::path dir = pathFromUtf8(*appData);
    if (!it->second.appData.empty()) dir /= pathFromUtf8(it->second.appData);
    return ModTarget{dir / "Mods", false};
  }
  return ModTarget{game / "Mods", false};
}

}  // namespace twk
