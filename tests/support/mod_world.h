#pragma once
// The world a synchronisation runs in, for tests: a data root, a home folder
// with a game folder chosen in the settings, a loopback community server that
// serves mod archives built in the test, and stand-ins for Steam and the
// games that log how they were started.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "games/game.h"
#include "kinds/sync.h"
#include "support/env.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace twk::test {

// A game record with these mods, of the world's plain-mod game unless
// another Steam id is given.
LGame modGame(const std::string& id, const std::vector<LMod>& mods, const std::string& steam = "4000");

class ModWorld {
 public:
  // gameDirs: Steam id -> folder name under home() chosen in the settings
  // (made here).
  explicit ModWorld(const std::map<std::string, std::string>& gameDirs = {{"4000", "game"}});
  ~ModWorld();

  // A mod whose archive the server serves; the key is fresh unless given.
  LMod mod(const std::string& folder, const std::string& target, const std::vector<ZipEntry>& entries,
           std::string key = "");
  // The next request for this key sends half the archive and hangs up.
  void dropOnce(const std::string& key);

  // How the door call is answered (200 with no body unless set).
  void door(int status, const std::string& body);

  // A stand-in program that appends its name, arguments, Steam ids and
  // working folder to home()/starts.log.
  void standIn(const std::filesystem::path& path);
  // Steam as a stand-in on PATH that logs to starts.log and ends at once.
  void installSteam();
  // The lines of starts.log once there are n of them (or after a while),
  // sorted.
  std::vector<std::string> starts(size_t n) const;

  // Records every event of a run; steps() gives "step:name" for each.
  ModEvents recorder();
  std::vector<nlohmann::json> events() const;
  std::vector<std::string> steps() const;
  void clearEvents();

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path data() const { return root_.data(); }
  LoopbackServer& server() { return srv_; }

 private:
  DataRoot root_;
  TempDir home_;
  ScopedEnv homeEnv_{"HOME", home_.path().string()};
  ScopedEnv pathEnv_;
  LoopbackServer srv_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> archives_;
  std::map<std::string, int> drops_;
  std::vector<nlohmann::json> events_;
  int keys_ = 0;
  int doorStatus_ = 200;
  std::string doorBody_;
};

}  // namespace twk::test
