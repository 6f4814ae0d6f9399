#pragma once
// Zip archives of the demo server, built in memory at start with libzip.
// Entries keep the given order and one fixed time stamp, so the same entries
// always give the same bytes (and so the same size and SHA-256).
#include <string>
#include <vector>

namespace twk::dev {

struct ZipEntry {
  std::string name;   // "/"-separated; a name ending in "/" is a folder entry
  std::string bytes;  // content of a file entry
};

// The whole archive. Throws std::runtime_error when libzip fails, which only
// a programming error can cause.
std::string buildZip(const std::vector<ZipEntry>& entries);

// Stand-in content for a program file of a mod (a DLL, a pak): a short text
// saying what it stands for, then filler of a fixed pseudo-random pattern
// derived from the name, up to size bytes. The filler does not compress, so
// archive sizes stay close to the given sizes and downloads take visible time.
std::string standIn(const std::string& what, size_t size);

}  // namespace twk::dev
