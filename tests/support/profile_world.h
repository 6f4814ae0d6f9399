#pragma once
// The world a Valheim profile synchronisation runs in, for tests: a data
// root, a home folder with a Valheim folder chosen in the settings, a
// loopback server that is both the community server (plug-ins, banner, door)
// and a package host on plain http (admitted by TWK_TEST_ANYURL), and a
// Steam stand-in on PATH that logs its arguments.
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

class ProfileWorld {
 public:
  // With valheim false no Valheim folder is known (no setting, no Steam).
  explicit ProfileWorld(bool valheim = true);
  ~ProfileWorld();

  // A Thunderstore package served at /pkg/<owner>-<name>-<version>.zip; its
  // size is the archive's unless given.
  LPkg pkg(const std::string& owner, const std::string& name, const std::string& version,
           const std::vector<ZipEntry>& entries, bool pack = false, int64_t size = -1);
  // A community package served at /api/launcher/plugin?id=<owner>-<name>.
  LPkg glim(const std::string& owner, const std::string& name, const std::string& version,
            const std::vector<ZipEntry>& entries);
  // The BepInEx pack with winhttp.dll of the given content, its files under
  // one top folder.
  LPkg pack(const std::string& version, const std::string& winhttp = "doorstop-proxy",
            bool corlib = true);
  // Requests for this package's archive answer 404 until allowed again.
  void refuse(const LPkg& p, bool on = true);
  // While held, a request for this package's archive gets half of it and
  // then waits; releasing ends such transfers unfinished and serves later
  // requests whole.
  void hold(const LPkg& p, bool on = true);
  // A config file the server publishes for the game; the record's entry.
  LCfg cfg(const std::string& name, const std::string& text, bool free = false);
  // The banner the server answers (content type and bytes); 404 when empty.
  void banner(const std::string& type, const std::string& bytes);

  // Paths of package and plug-in downloads requested so far, in order.
  std::vector<std::string> downloads();

  // Steam as a stand-in on PATH: each start appends one line
  // "[arg][arg]…" to home()/steam.log.
  void installSteam();
  std::string steamLog() const;

  ModEvents recorder();
  std::vector<nlohmann::json> events() const;
  // "step" or "step:name|key" for each event, consecutive load events of
  // one package as one.
  std::vector<std::string> steps() const;
  void clearEvents();

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path valheim() const { return home_.path() / "valheim"; }
  std::filesystem::path data() const { return root_.data(); }
  std::filesystem::path prof(const std::string& id) const { return root_.data() / "profiles" / id; }
  LoopbackServer& server() { return srv_; }

 private:
  DataRoot root_;
  TempDir home_;
  ScopedEnv homeEnv_{"HOME", home_.path().string()};
  ScopedEnv pathEnv_;
  ScopedEnv anyUrl_{"TWK_TEST_ANYURL", "1"};
  LoopbackServer srv_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> files_;  // request path (and id) -> bytes
  std::map<std::string, bool> refused_;
  std::map<std::string, bool> held_;
  std::map<std::string, std::string> cfgs_;
  std::string bannerType_;
  std::string bannerBytes_;
  std::vector<nlohmann::json> events_;
};

}  // namespace twk::test
