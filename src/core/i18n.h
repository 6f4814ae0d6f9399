#pragma once
// The user's settings and the language of every message the program makes.
// The current record and language are guarded by langMu.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace twk {

// Stored as data/settings.json with its keys in this order. A default-made
// record holds zero values; defaultSettings() gives the real defaults.
struct settings {
  std::string lang;
  int fontScale = 0;
  bool contrast = false;
  bool lessMotion = false;
  bool bigButtons = false;
  bool autostart = false;
  std::string seen;
  std::map<std::string, std::string> gameDirs;  // Steam app id -> folder; left out when empty

  bool operator==(const settings&) const = default;
};

void to_json(nlohmann::json& j, const settings& s);
void to_json(nlohmann::ordered_json& j, const settings& s);
// Keys that are present replace the record's fields; a field of the wrong
// type throws (the bridge reports it). Unknown keys are ignored.
void from_json(const nlohmann::json& j, settings& s);

// The defaults, the language taken from the user's display language.
settings defaultSettings();

// Replaces an invalid language by "en" and a font scale outside 90..160 by 100.
void validateSettings(settings& s);

// Reads settings.json over the defaults; unreadable or malformed files and
// fields leave the defaults in place. Start-up, main thread.
void loadSettings();

// A copy of the current record. Any thread.
settings getSettings();

// Who asks for a save: the page never edits game folders, so a page save
// keeps the program's own; the program's saves keep them only when the
// record carries none; the game-folder call stores the record's folders as
// they are, none included.
enum class SaveFrom { page, program, gameFolders };

struct SaveAnswer {
  settings stored;  // the record now in effect
  Result<void> err;
};

// Validates and applies the record (autostart first), then writes it. A
// failed autostart change leaves everything as it was; a failed write keeps
// the new record in effect for this run. Any thread.
SaveAnswer saveSettings(settings rec, SaveFrom from);

// Saves the current record with one change made to it, as saveSettings
// does with its game folders as the change leaves them. The change is made
// to the record that the save replaces, so that a save running at the same
// time is not undone by a copy taken before it. Any thread.
SaveAnswer changeSettings(const std::function<void(settings&)>& change);

// Stores "de" or "en" as the language, everything else unchanged.
Result<void> setLang(const std::string& lang);

// "de" or "en".
std::string lang();

// The German text when the language is "de", else the English one.
std::string L(std::string_view de, std::string_view en);

}  // namespace twk
