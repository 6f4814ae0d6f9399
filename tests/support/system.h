#pragma once
// What tests ask of the system they run on, where Linux and Windows differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace twk::test {

// The permission bits of a file; Windows keeps none (its files take the
// folder's access rules), so there is nothing to compare.
inline std::optional<unsigned> fileMode(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0u;
  return static_cast<unsigned>(st.st_mode & 07777);
#endif
}

// The file's permission bits are want; Windows keeps none, and there every
// file passes.
inline testing::AssertionResult hasMode(const std::filesystem::path& path, std::filesystem::perms want) {
  auto mode = fileMode(path);
  if (!mode || *mode == static_cast<unsigned>(want)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << path << " has mode 0" << std::oct << *mode << ", not 0" << static_cast<unsigned>(want);
}

}  // namespace twk::test

// Skips a test whose subject exists on Linux alone, saying what it needs.
#ifdef _WIN32
#define TWK_LINUX_ONLY(why) GTEST_SKIP() << "Linux only: " << (why)
#else
#define TWK_LINUX_ONLY(why) (void)0
#endif
