#pragma once
// What every kind of synchronisation shares: the mods lock, the progress
// events for the page, the plan record and the text for a list the launcher
// cannot use.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace twk {

// Receives each progress event ("remove", "plan", "load", "unpack",
// "done", "cfgs") for the page's modProgress, on the synchronising task.
using ModEvents = std::function<void(const nlohmann::json&)>;

// Held around every change of installed mods, profiles and config files.
extern std::mutex modsMu;

// Removes the notes that a killed run staged in the download folder and
// never renamed: such a note never took effect, since its step starts only
// once the note is in place. Under modsMu, before the notes are read.
void dropStagedNotes();

// goModsPlan's answer: what a synchronisation would do for a game.
struct ModsPlan {
  bool needed = false;
  bool ready = false;
  int load = 0;
  int64_t bytes = 0;
  int remove = 0;
  std::string gameDir;
  bool noGame = false;
  std::string other;
};

void to_json(nlohmann::json& j, const ModsPlan& p);

// The text for a mod or package list the launcher cannot use.
Error errModList();

// part * 100 / whole, truncated; 100 when whole is below 1 (nothing to load
// or an unknown size). The "pct" and "one" of load events.
int loadPercent(int64_t part, int64_t whole);

}  // namespace twk
