// Runs one synchronisation as the launcher would, in a process of its own,
// so that tests can kill it at a chosen moment and check that the next run
// converges.
//
//   sync_runner <data root> <home> <server address> <game record file> [stop at]
//
// The game record is the JSON the page passes with a game call. "stop at" is
// a progress event as "step:name" (for example "remove:B" or "done:A"): the
// runner stops itself (SIGSTOP; on Windows it waits for ever) when that event is sent, before the work it
// announces, and the test picks the moment to kill it. The exit code is 0
// on success and 1 with the error text on stderr otherwise.
//
// "stop at" may instead name a count of the work on disk, "kind:N": the
// runner stops itself at the report that brings the kind's running count to
// N or beyond. The kinds:
//   bytes   bytes of download bodies taken in (all downloads of the run)
//   files   files written, copied, put back or deleted
//   staged  records (and config files) staged beside their name (".tmp")
//   saved   records (and config files) renamed into place
// With TWK_RUNNER_COUNTS naming a file, the runner writes the four counts it
// reached there as JSON when it ends, so that a test can first measure a run
// and then spread its stops over it.
//
// A 7 Days to Die server (Steam id 251570 with mods) is synchronised as the
// install call does it: its game-folder mods, then its profile.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/checkpoint.h"
#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "games/game.h"
#include "kinds/sync.h"
#include "mods/seven_days.h"
#include "platform/platform.h"
#include "server/conf.h"
#include "support/child.h"
#include "support/env.h"

namespace {

constexpr std::array<const char*, 4> kindNames{"bytes", "files", "staged", "saved"};

// The running count of each kind, and where to stop (kind -1: nowhere).
std::array<int64_t, 4> counts{};
int stopKind = -1;
int64_t stopAt = 0;
bool stopped = false;

void listen(twk::Checkpoint kind, int64_t amount) {
  auto k = static_cast<size_t>(kind);
  counts[k] += amount;
  if (!stopped && static_cast<int>(k) == stopKind && counts[k] >= stopAt) {
    stopped = true;
    twk::test::stopHere();
  }
}

void writeCounts() {
  auto file = twk::platform::envVar("TWK_RUNNER_COUNTS");
  if (!file || file->empty()) return;
  nlohmann::json j = nlohmann::json::object();
  for (size_t k = 0; k < kindNames.size(); ++k) j[kindNames[k]] = counts[k];
  std::ofstream(twk::pathFromUtf8(*file)) << j.dump();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace twk;
  // The arguments as UTF-8 (on Windows from the wide command line).
  const std::vector<std::string> args = platform::programArgs(argc, argv);
  if (args.size() < 4) {
    std::cerr << "usage: sync_runner <data root> <home> <server address> <game record file> [stop at]\n";
    return 2;
  }
  test::setVar("HOME", args[1]);
  setBaseDir(pathFromUtf8(args[0]));
  loadSettings();
  loadConf();
  if (auto r = setServer(args[2]); !r) {
    std::cerr << r.error().text << "\n";
    return 2;
  }
  auto text = readFile(pathFromUtf8(args[3]));
  if (!text) {
    std::cerr << text.error().text << "\n";
    return 2;
  }
  LGame game = nlohmann::json::parse(*text).get<LGame>();
  const std::string stopEvent = args.size() > 4 ? args[4] : "";
  if (auto colon = stopEvent.find(':'); colon != std::string::npos) {
    for (size_t k = 0; k < kindNames.size(); ++k) {
      if (stopEvent.compare(0, colon, kindNames[k]) == 0) {
        stopKind = static_cast<int>(k);
        stopAt = std::stoll(stopEvent.substr(colon + 1));
      }
    }
  }
  setCheckpointListener(listen);

  auto events = [&](const nlohmann::json& e) {
    std::string at = e.value("step", "") + ":" + e.value("name", "");
    if (at == stopEvent) test::stopHere();
  };
  auto r = gameKind(game) == GameKind::sevenDays ? sync7(game, events) : syncMods(game, events);
  writeCounts();
  if (!r) {
    std::cerr << r.error().text << "\n";
    return 1;
  }
  return 0;
}
