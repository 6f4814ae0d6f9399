#include "test_support.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "base/utf8.h"

namespace twk::test {

fs::path pathOf(const std::string& utf8) { return fs::path(twk::widen(utf8)); }

std::string textOf(const fs::path& path) { return twk::narrow(path.wstring()); }

TempDir::TempDir() {
  path = fs::temp_directory_path() / pathOf("twk test ä 日本 " + std::to_string(std::random_device{}()));
  fs::create_directories(path);
}

TempDir::~TempDir() {
  // With an error code, a file still in use cannot make the destructor throw.
  std::error_code ec;
  fs::remove_all(path, ec);
}

fs::path echoExe() { return platform::exePath().parent_path() / "echo_args.exe"; }

fs::path copyEcho(const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  fs::path to = dir / pathOf(name);
  fs::copy_file(echoExe(), to, fs::copy_options::overwrite_existing);
  return to;
}

std::optional<EchoRecord> readRecord(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  // Each field ends with a NUL, so a tail without one means an incomplete record, which is
  // refused. "C:\w", "-", "alt" and "-silent", each with its NUL, give the three fixed fields and
  // one argument.
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return std::nullopt;
    fields.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 3) return std::nullopt;
  return EchoRecord{fields[0], fields[1], fields[2], {fields.begin() + 3, fields.end()}};
}

bool waitForFile(const fs::path& file, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  std::error_code ec;
  while (!fs::exists(file, ec)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : name_(twk::widen(name)) {
  // This size counts the terminator, the second call's result does not: "alt" needs 4 and is cut
  // to 3. An empty variable needs 1, which keeps it apart from an unset one, which gives 0.
  DWORD need = GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
  if (need > 0) {
    std::wstring old(need, L'\0');
    old.resize(GetEnvironmentVariableW(name_.c_str(), old.data(), need));
    old_ = old;
  }
  SetEnvironmentVariableW(name_.c_str(), value ? twk::widen(*value).c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

platform::CapturedRun reg(const std::vector<std::string>& args) {
  platform::ProgramRun run;
  run.argv = {"reg.exe"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  return platform::runCaptured(run);
}

}  // namespace twk::test
