#pragma once
// Test fixtures for the process-wide state: environment variables and the
// data root.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace twk::test {

// Sets (or, with nullopt, unsets) one environment variable of this process,
// as UTF-8 text; on Windows in its wide form, which is where the launcher
// reads it.
void setVar(const std::string& name, const std::optional<std::string>& value);

// Sets (or, with nullopt, unsets) one environment variable and restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A temp data root with the settings loaded from it (English UI language
// unless the test says otherwise); the previous root comes back with its end.
class DataRoot {
 public:
  DataRoot();
  ~DataRoot();
  const std::filesystem::path& base() const { return dir_.path(); }
  std::filesystem::path data() const { return dir_.path() / "data"; }
  void writeSettings(const std::string& json) const;

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

// Writes a text file, making its folders.
void writeText(const std::filesystem::path& path, const std::string& text);

// The file's content, or "<missing>" when it cannot be read.
std::string contentOf(const std::filesystem::path& path);

// The names in a folder.
std::set<std::string> namesIn(const std::filesystem::path& dir);

// Writes an executable shell script.
void writeScript(const std::filesystem::path& path, const std::string& body);

}  // namespace twk::test
