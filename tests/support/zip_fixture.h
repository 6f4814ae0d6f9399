#pragma once
// Real zip archives for tests, built with libzip.
#include <filesystem>
#include <string>
#include <vector>

namespace twk::test {

struct ZipEntry {
  std::string name;  // ending in "/" for a folder entry
  std::string content;
};

// Writes a zip with the entries in this order; a failure fails the test.
void makeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// The archive's bytes.
std::string zipBytes(const std::vector<ZipEntry>& entries);

}  // namespace twk::test
