#pragma once
// What the tests of the Windows layer share: temp folders, the echo child
// and its record, environment changes that undo themselves, reg.exe.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace twk::test {

namespace fs = std::filesystem;

// A UTF-8 text as a path, through the wide form (a plain std::string would
// be read in the ANSI code page).
fs::path pathOf(const std::string& utf8);
// A path as UTF-8 text.
std::string textOf(const fs::path& path);

// A fresh folder under the temp folder, removed with everything in it. Its
// name holds a blank and non-ASCII letters, so every path a test makes below
// it does too.
struct TempDir {
  fs::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The echo child (echo_args.exe, built beside the tests).
fs::path echoExe();
// A copy of the echo child at dir/name.
fs::path copyEcho(const fs::path& dir, const std::string& name);

// What the echo child recorded.
struct EchoRecord {
  std::string cwd;
  std::string show;  // the show state its starter asked for, "-" for none
  std::string var;   // TWK_ECHO_VAR, "-" when unset
  std::vector<std::string> args;
};
std::optional<EchoRecord> readRecord(const fs::path& file);

// Waits until the file exists, up to limit; true when it does.
bool waitForFile(const fs::path& file, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Sets a variable of this process (and so of the programs it starts) until
// it goes; the old value or its absence comes back.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// reg.exe with the arguments, through the layer's captured run.
platform::CapturedRun reg(const std::vector<std::string>& args);

}  // namespace twk::test
