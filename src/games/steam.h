#pragma once
// Steam discovery and game folders, starting Steam and programs.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace twk {

// Steam's executable, or "" when Steam cannot be found.
std::string steamExe();

// The install folder of Steam game app, or "" when none is found.
std::string steamGameDir(const std::string& app);

// The same below a given Steam root: the root and every library of its
// libraryfolders.vdf, in order, duplicates included.
std::string steamLibGameDir(const std::filesystem::path& steamRoot, const std::string& app);

// True while Steam runs.
bool steamRunning();

// How long ensureSteam waits for a Steam it started: polls one interval
// apart, then a settling wait. Tests shorten these.
struct SteamWait {
  int polls = 40;
  std::chrono::milliseconds interval{1000};
  std::chrono::milliseconds settle{8000};
};

// Starts Steam ("-silent") unless it runs, and waits as above. Fails only
// when Steam cannot be found or started.
Result<void> ensureSteam(const SteamWait& wait = {});

// Starts path in dir with args and extra environment entries ("NAME=value",
// overriding inherited ones); does not wait.
Result<void> startProgramEnv(const std::string& path, const std::string& dir, const std::vector<std::string>& env,
                             const std::vector<std::string>& args);

// Writes steam_appid.txt into the game folder (a failure is ignored) and
// starts exe there with args and SteamAppId/SteamGameId set to steam.
Result<void> startSteamGame(const std::filesystem::path& game, const std::string& exe, const std::string& steam,
                            const std::vector<std::string>& args);

// True for "" and 1 to 10 decimal digits: a Steam id that may name a
// record file or a Steam link.
bool steamIdOK(const std::string& steam);

// "game.not_found", recognised by its kind (ErrorKind::noGameDir).
Error errNoGD();

// The user's folder for steam if it still is a folder, else Steam's.
Result<std::filesystem::path> gameDir(const std::string& steam);

// goSetGameDir: stores (or with "" clears) the user's folder for app.
Result<void> setGameDir(const std::string& app, const std::string& dir);

}  // namespace twk
