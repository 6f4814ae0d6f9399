// Test entry: HOME, the XDG folders, the Windows user folders and the
// language point into a private temp folder so nothing a test does lands in
// the real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/files.h"
#include "support/env.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  twk::test::TempDir home;
  for (const char* sub : {"config", "data", "cache", "state", "runtime"})
    std::filesystem::create_directories(home / sub);
  using twk::test::setVar;
  auto at = [&](const char* sub) { return twk::utf8OfPath(home / sub); };
  setVar("HOME", twk::utf8OfPath(home.path()));
  setVar("XDG_CONFIG_HOME", at("config"));
  setVar("XDG_DATA_HOME", at("data"));
  setVar("XDG_CACHE_HOME", at("cache"));
  setVar("XDG_STATE_HOME", at("state"));
  setVar("XDG_RUNTIME_DIR", at("runtime"));
  // What Windows programs take as the user's folders.
  setVar("APPDATA", at("config"));
  setVar("LOCALAPPDATA", at("cache"));
  setVar("TWK_BASE", std::nullopt);
  for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) setVar(v, std::nullopt);
  setVar("LANG", "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
