#pragma once
// Bringing the mods on the PC into the state a server prescribes, with
// progress events for the page.
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "mods/game.h"

namespace twk {

// Receives each progress event ("remove", "plan", "load", "unpack",
// "done") for the page's modProgress, on the synchronising task.
using ModEvents = std::function<void(const nlohmann::json&)>;

// Held around every change of installed mods, profiles and config files.
extern std::mutex modsMu;

// Removes what the server no longer wants (or another server installed),
// then downloads and unpacks the missing mods in the server's order. The
// record is saved after the removals and after every mod, so an interrupted
// run leaves it listing exactly what is whole. Takes modsMu; a Valheim
// profile game goes to syncTS instead. Fails with errNoGD() when a game
// folder is needed and none is found.
Result<void> syncMods(const LGame& game, const ModEvents& events);

}  // namespace twk
