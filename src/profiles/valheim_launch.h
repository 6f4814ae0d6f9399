#pragma once
// Starting Valheim with a profile: the files through which the connection
// plug-in Harborcall learns the server to join, and the start through Steam
// with Doorstop switched on for that one start.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "games/game.h"
#include "games/sync_shared.h"

namespace twk {

// Deletes Harborcall.cfg, Harborcall-server.txt and Harborcall-icons in the
// profile's config folder, then, for a connecting game with an address,
// writes them anew (0600 files; the banner as a PNG or JPEG icon, 0644, when
// there is one). A missing icon is never an error.
Result<void> prepareConnect(const std::filesystem::path& profile, const LGame& game);

// The arguments for Steam's executable that start Valheim with Doorstop
// switched on and pointing at the profile folder prof (absolute).
std::vector<std::string> doorstopArgs(const std::filesystem::path& prof);

// goPlay for a Valheim profile game: synchronises, writes the connection
// files and hands "-applaunch 892970" with the Doorstop arguments to
// Steam's executable. Answers {"noGame":true} when the Valheim folder is not
// found, else {"started":"profile"}.
Result<nlohmann::json> playTS(const LGame& game, const ModEvents& events);

}  // namespace twk
