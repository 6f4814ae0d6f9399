#include "core/i18n.h"

#include <mutex>
#include <shared_mutex>

#include "base/files.h"
#include "core/desktop.h"
#include "core/paths.h"
#include "platform/platform.h"

namespace twk {

namespace {

std::shared_mutex langMu;
// Serialises whole saves: the autostart change, the record's replacement and
// the write of settings.json, so that of two saves at once the one that
// replaces the record last also writes the file last. langMu stays short:
// it is taken inside only for the replacement.
std::mutex settingsSaveMu;
settings current;
std::string currentLang = "en";

template <typename Json>
Json encode(const settings& s) {
  Json j;
  j["lang"] = s.lang;
  j["fontScale"] = s.fontScale;
  j["contrast"] = s.contrast;
  j["lessMotion"] = s.lessMotion;
  j["bigButtons"] = s.bigButtons;
  j["autostart"] = s.autostart;
  j["seen"] = s.seen;
  if (!s.gameDirs.empty()) j["gameDirs"] = s.gameDirs;
  return j;
}

// Decodes the fields one by one. Strict decoding throws at the first field
// of the wrong type; lenient decoding skips such fields. A null leaves the
// field as it was.
void decode(const nlohmann::json& j, settings& s, bool lenient) {
  if (!j.is_object()) {
    if (lenient || j.is_null()) return;
    throw nlohmann::json::type_error::create(302, "type must be object, but is " + std::string(j.type_name()), &j);
  }
  auto field = [&](const char* key, auto& into) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    try {
      it->get_to(into);
    } catch (const nlohmann::json::exception&) {
      if (!lenient) throw;
    }
  };
  field("lang", s.lang);
  field("fontScale", s.fontScale);
  field("contrast", s.contrast);
  field("lessMotion", s.lessMotion);
  field("bigButtons", s.bigButtons);
  field("autostart", s.autostart);
  field("seen", s.seen);
  field("gameDirs", s.gameDirs);
}

std::filesystem::path settingsFile() { return dataDir() / "settings.json"; }

}  // namespace

void to_json(nlohmann::json& j, const settings& s) { j = encode<nlohmann::json>(s); }
void to_json(nlohmann::ordered_json& j, const settings& s) { j = encode<nlohmann::ordered_json>(s); }
void from_json(const nlohmann::json& j, settings& s) { decode(j, s, false); }

settings defaultSettings() {
  settings s;
  s.lang = platform::uiLanguageIsGerman() ? "de" : "en";
  s.fontScale = 100;
  s.bigButtons = true;
  return s;
}

void validateSettings(settings& s) {
  if (s.lang != "de" && s.lang != "en") s.lang = "en";
  if (s.fontScale < 90 || s.fontScale > 160) s.fontScale = 100;
}

void loadSettings() {
  settings s = defaultSettings();
  if (auto text = readFile(settingsFile())) {
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_discarded()) decode(j, s, true);
  }
  validateSettings(s);
  std::unique_lock lock(langMu);
  currentLang = s.lang;
  current = std::move(s);
}

settings getSettings() {
  std::shared_lock lock(langMu);
  return current;
}

namespace {

// saveSettings with settingsSaveMu held.
SaveAnswer saveLocked(settings rec, SaveFrom from) {
  validateSettings(rec);
  settings old = getSettings();
  if (from == SaveFrom::program && rec.gameDirs.empty()) rec.gameDirs = old.gameDirs;
  if (rec.autostart != old.autostart) {
    if (auto r = setAutostart(rec.autostart); !r) return {old, r};
  }
  {
    std::unique_lock lock(langMu);
    // Read under the same lock that replaces the record, so a folder that
    // the program stored a moment ago is not lost to a page save.
    if (from == SaveFrom::page) rec.gameDirs = current.gameDirs;
    current = rec;
    currentLang = rec.lang;
  }
  if (auto r = makeDirs(dataDir(), dataDirMode); !r) return {rec, r};
  return {rec, writeFileAtomic(settingsFile(), encode<nlohmann::ordered_json>(rec).dump(2))};
}

}  // namespace

SaveAnswer saveSettings(settings rec, SaveFrom from) {
  std::lock_guard save(settingsSaveMu);
  return saveLocked(std::move(rec), from);
}

SaveAnswer changeSettings(const std::function<void(settings&)>& change) {
  std::lock_guard save(settingsSaveMu);
  settings rec = getSettings();
  change(rec);
  return saveLocked(std::move(rec), SaveFrom::gameFolders);
}

Result<void> setLang(const std::string& lang) {
  return changeSettings([&](settings& s) { s.lang = lang; }).err;
}

std::string lang() {
  std::shared_lock lock(langMu);
  return currentLang;
}

std::string L(std::string_view de, std::string_view en) { return std::string(lang() == "de" ? de : en); }

}  // namespace twk
