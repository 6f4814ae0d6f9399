// The launcher's update through its call table, in a process of its own:
// the Windows update test copies this program into a data root as
// App\<version>\Tidewick-App.exe, so that it runs in the installed layout
// where the launcher runs, and the update's restart outlives it.
//
//   update_runner <server address> <record file>
//
// It starts as the launcher does (the data root from its own place, the
// settings, the App with its start-up clean-up), then makes the page's
// calls goServerSet, goUpdateInfo and goUpdateRun through the real call
// table and appends one line of JSON to the record file for each answer,
// each other page function the program calls (updProgress) and the App's
// quit, each with the moment it came ("at": milliseconds of the system
// clock since 1970). It ends once quit was asked, as the launcher ends when
// its window closes: exit code 0, or 1 when a call or the quit did not come
// within 60 s.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/root.h"
#include "app/rpc.h"
#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "platform/platform.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class Recorder {
 public:
  explicit Recorder(std::string file) : file_(std::move(file)) {}

  // A page call as the program evaluates it: fn(a,b,...).
  void pageCall(const std::string& text) {
    auto open = text.find('(');
    if (open == std::string::npos || text.back() != ')') return;
    std::string fn = text.substr(0, open);
    json args = json::parse("[" + text.substr(open + 1, text.size() - open - 2) + "]", nullptr, false);
    std::lock_guard lock(mu_);
    if (fn == "__goResolve" && args.is_array() && args.size() == 3) {
      answers_[args[0].get<long long>()] = {args[1], args[2]};
    } else {
      write({{"page", fn}, {"args", args}, {"at", nowMs()}});
    }
    cv_.notify_all();
  }

  // Makes the call through the bridge as the page does and records its
  // answer; false when none came.
  bool call(twk::Dispatcher& bridge, const std::string& name, const json& args) {
    long long id = 0;
    {
      std::lock_guard lock(mu_);
      id = ++next_;
    }
    bridge.call(json::array({name, id, args}).dump());
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 60s, [&] { return answers_.count(id) > 0; })) return false;
    auto [error, value] = answers_[id];
    write({{"call", name}, {"error", error}, {"value", value}, {"at", nowMs()}});
    return true;
  }

  void quit() {
    std::lock_guard lock(mu_);
    write({{"quit", true}, {"at", nowMs()}});
    quit_ = true;
    cv_.notify_all();
  }

  bool waitForQuit() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 60s, [&] { return quit_; });
  }

 private:
  // One whole line at a time, held by mu_.
  void write(const json& record) {
    std::ofstream(twk::pathFromUtf8(file_), std::ios::app | std::ios::binary) << record.dump() << "\n";
  }

  std::string file_;
  std::mutex mu_;
  std::condition_variable cv_;
  long long next_ = 0;
  std::map<long long, std::pair<json, json>> answers_;
  bool quit_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // The arguments in UTF-8; Windows' narrow ones pass through the ANSI code
  // page, and the record file's folder may be named outside it.
  std::vector<std::string> args = twk::platform::programArgs(argc, argv);
  if (args.size() != 2) return 2;
  const std::string server = args[0];
  Recorder rec(args[1]);

  twk::setBaseDir(twk::rootFor(twk::platform::exePath()));
  twk::loadSettings();
  auto app = twk::newApp([&rec](std::string text) { rec.pageCall(text); });
  app->quit = [&rec] { rec.quit(); };
  twk::Dispatcher bridge(*app, twk::callTable(*app));

  bool answered = rec.call(bridge, "goServerSet", json::array({server})) &&
                  rec.call(bridge, "goUpdateInfo", json::array()) && rec.call(bridge, "goUpdateRun", json::array());
  bool quit = answered && rec.waitForQuit();
  // Like the launcher after its window closed: the process ends, and tasks
  // still running end with it.
  std::_Exit(quit ? 0 : 1);
}
