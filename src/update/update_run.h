#pragma once
// The launcher's update from the community server: what it offers, and the
// download, check, installation and restart of a newer version.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/raw_json.h"
#include "base/result.h"

namespace twk {

// Where an update run reports: each new whole percentage of the download,
// and the request to close the window once the restart is under way. Either
// may be empty.
struct UpdateSink {
  std::function<void(int64_t percent)> progress;
  std::function<void()> quit;
};

// The answer of GET /api/launcher/client.
struct updInfo {
  std::string version;  // "" when the server offers none
  int64_t size = 0;     // exact size of the launcher executable
  std::string sha256;   // its SHA-256, lower-case hex
  std::optional<nlohmann::ordered_json> changes;  // the changelog records, passed on as they are
  std::string starter;  // SHA-256 of the current starter; "" when none is offered
};

// Reads the server's answer; a field of the wrong type fails the whole
// answer, absent fields keep their zero values.
Result<updInfo> parseUpdInfo(const std::string& json);

// goUpdateInfo: {"mine", "newer"} and, when the server answered, "version"
// and "changes". Never fails. Any task.
RawJson updateInfo();

// goUpdateRun for the running executable: fetches the offer, downloads and
// checks the new executable, installs it (with a new starter when one is
// offered and differs) or replaces the lone executable, starts the restart
// command and has the window closed 700 ms later. The error is the user's
// sentence. Runs on the call's task.
Result<void> updateRun(const UpdateSink& sink);

// updateRun for a launcher whose executable lies at exe.
Result<void> updateRunAt(const UpdateSink& sink, const std::filesystem::path& exe);

// The lone executable's replacement: exe + ".new" written, exe renamed to
// exe + ".old", the new file renamed to exe. On failure exe keeps the old
// program.
Result<void> replaceExecutable(const std::filesystem::path& exe, std::string_view bytes);

// Counts the bytes of a download and reports each new whole percentage of
// total to the sink; 0 % is never reported.
class progressReader {
 public:
  progressReader(const UpdateSink& sink, int64_t total) : sink_(sink), total_(total < 1 ? 1 : total) {}
  // Takes the bytes of one read.
  void count(size_t n);

 private:
  const UpdateSink& sink_;
  int64_t total_;
  int64_t read_ = 0;
  int64_t last_ = 0;
};

}  // namespace twk
