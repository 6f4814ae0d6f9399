// Runs one synchronisation as the launcher would, in a process of its own,
// so that tests can kill it at a chosen moment and check that the next run
// converges.
//
//   sync_runner <data root> <home> <server address> <game record file> [stop at]
//
// The game record is the JSON the page passes with a game call. "stop at" is
// a progress event as "step:name" (for example "remove:B" or "done:A"): the
// runner stops itself (SIGSTOP) when that event is sent, before the work it
// announces, and the test picks the moment to kill it. The exit code is 0
// on success and 1 with the error text on stderr otherwise.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/game.h"
#include "mods/sync.h"
#include "server/conf.h"

int main(int argc, char** argv) {
  using namespace twk;
  if (argc < 5) {
    std::cerr << "usage: sync_runner <data root> <home> <server address> <game record file> [stop at]\n";
    return 2;
  }
  ::setenv("HOME", argv[2], 1);
  setBaseDir(argv[1]);
  loadSettings();
  loadConf();
  if (auto r = setServer(argv[3]); !r) {
    std::cerr << r.error().text << "\n";
    return 2;
  }
  auto text = readFile(argv[4]);
  if (!text) {
    std::cerr << text.error().text << "\n";
    return 2;
  }
  LGame game = nlohmann::json::parse(*text).get<LGame>();
  const std::string stopAt = argc > 5 ? argv[5] : "";

  auto events = [&](const nlohmann::json& e) {
    std::string at = e.value("step", "") + ":" + e.value("name", "");
    if (at == stopAt) std::raise(SIGSTOP);
  };
  if (auto r = syncMods(game, events); !r) {
    std::cerr << r.error().text << "\n";
    return 1;
  }
  return 0;
}
