/*
 * Changes process-wide state for a test and puts it back, and reads and writes small files.
 * ScopedEnv and DataRoot save the old value when built and restore it when destroyed, so nested
 * objects must end in reverse order.
 */
#include "support/env.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/files.h"
#include "base/utf8.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "platform/platform.h"

namespace twk::test {

void setVar(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // The C runtime's copy and the system's change together; an empty value
  // unsets.
  ::_wputenv_s(widen(name).c_str(), value ? widen(*value).c_str() : L"");
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

// name_ is declared before old_ and so is ready when the old value is read, which must happen
// before setVar replaces it. A variable that was unset is saved as nullopt and unset again at the
// end.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(platform::envVar(name_)) {
  setVar(name_, value);
}

ScopedEnv::~ScopedEnv() { setVar(name_, old_); }

DataRoot::DataRoot() : previous_(baseDir()) {
  std::filesystem::create_directories(data());
  // The root must be switched before loadSettings, or the settings would come from the previous
  // one.
  setBaseDir(base());
  loadSettings();
}

DataRoot::~DataRoot() { setBaseDir(previous_); }

// Changes only the file; the settings loaded by the constructor stay until they are loaded again.
void DataRoot::writeSettings(const std::string& json) const {
  std::ofstream(data() / "settings.json") << json;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps line ends exactly as given, on Windows too.
  std::ofstream(path, std::ios::binary) << text;
}

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(utf8OfPath(e.path().filename()));
  return out;
}

void writeScript(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

}  // namespace twk::test
