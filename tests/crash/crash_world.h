#pragma once
// The worlds of the crash-point suite: a plain-mod game, a 7 Days to Die
// server and a Valheim profile, each with a few synchronisations in a row
// (install, change, remove) whose archives are large enough that a
// download can be cut at many places. A scene knows the player's own files
// and can say, at any moment, whether the records tell the truth about the
// disk.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "games/game.h"

namespace twk::test {

enum class SceneKind { plain, seven, valheim };
const char* sceneName(SceneKind kind);

// One synchronisation of a scene: the game record the page would pass, and
// what the server serves while it runs (the configs of that moment).
struct SceneStep {
  LGame game;
  std::function<void()> serve;
};

// Everything on disk that a synchronisation may touch, as "path digest"
// lines: paths relative to the data root ("R/") or the home folder ("H/"),
// record contents with those two folders written as placeholders, and
// backups named without the hash of their original's path (which differs
// between worlds). The download folder and the world's own files (settings,
// server address, stand-ins) are left out.
using Snapshot = std::set<std::string>;

class Scene {
 public:
  virtual ~Scene() = default;
  virtual std::filesystem::path base() const = 0;
  virtual std::filesystem::path home() const = 0;
  virtual std::string url() = 0;

  // Problems with the records against the disk at this moment (a run may
  // have been killed anywhere): every item a record calls installed is
  // whole, every file the launcher put into a game or profile folder is
  // named by a record, every original file of the player is at its place or
  // kept in the backup store under a record that will put it back.
  virtual std::vector<std::string> honest(const LGame& game) = 0;

  // Problems after a run that ended well: every file the records say a mod
  // put there holds that mod's bytes (of the last recorded mod that writes
  // the path). Where the way a scene got there decides the order of its
  // mods, this is what a finished run vouches for beside honest().
  virtual std::vector<std::string> whole() { return {}; }

  // Whether a finished run leaves the same disk whatever came before it; no
  // for plain mods, whose shared files hold the bytes of whichever mod was
  // loaded last.
  virtual bool sameFromAnywhere() const { return true; }

  // True when the plan for the game says there is nothing to do.
  virtual bool ready(const LGame& game) = 0;
  // The part of the snapshot a ready plan vouches for.
  virtual bool plannedPath(const std::string& /*line*/) const { return true; }

  // Problems with the player's original files, which must be back once the
  // last step has removed the mods.
  std::vector<std::string> originalsBack() const;

  Snapshot snapshot(bool withTemporary) const;

  std::vector<SceneStep> steps;

 protected:
  // path -> the player's content, written when the scene is made.
  std::map<std::filesystem::path, std::string> originals_;
  void original(const std::filesystem::path& path, const std::string& content);
  // The originals problems: lost, or replaced without a backup that a
  // record (or nothing) will put back.
  std::vector<std::string> originalsKept(const std::set<std::string>& recordedBackups) const;
};

std::unique_ptr<Scene> makeScene(SceneKind kind);

// How a run of sync_runner ended.
struct Outcome {
  bool stopped = false;  // reached its stop and was killed there
  int code = -1;         // exit code when it ran to its end
  nlohmann::json counts; // with counting: the runner's counts
};

// Runs one synchronisation of the game in sync_runner, a process of its
// own; with a stop ("bytes:N", "files:N", "staged:N", "saved:N" or a
// progress event), kills it there with SIGKILL. With count, the runner
// reports how much work the run did. base is the data root, home the
// world's home folder (the game record and the counts are written there).
Outcome runRunner(const std::filesystem::path& base, const std::filesystem::path& home, const std::string& url,
                  const LGame& game, const std::string& stop, bool count = false);

// Runs one synchronisation of the game in this process, as the launcher
// would after a restart.
bool syncInProcess(const LGame& game, std::string& error);

// The game record as the page passes it.
nlohmann::json gameJson(const LGame& game);

// Deterministic bytes that do not compress.
std::string noise(unsigned seed, size_t size);

}  // namespace twk::test
