#pragma once
// A download's body on its way to a file: the client hands over pieces of
// any size; they are gathered into 256 KiB chunks, and each chunk is written
// (and, when asked, hashed) as a whole, so the body is never held whole.
// Progress is reported at most every 150 ms and once at the end: a full
// chunk waits for the next byte before it is written, so every count
// reported is larger than the one before and the full size comes exactly
// once. Used on one download's task.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/c_handles.h"
#include "base/result.h"
#include "base/sha256.h"

namespace twk {

class BodyFile {
 public:
  using Progress = std::function<void(int64_t bytes)>;

  BodyFile(std::filesystem::path dest, Progress progress, bool hash)
      : dest_(std::move(dest)), progress_(std::move(progress)), hash_(hash) {}

  // Creates or truncates the file; called when the answer's head is in.
  void open();
  // Goes on after the first from bytes already in the file (the rest of an
  // earlier try's download): they count, and are hashed, as if they had
  // just arrived.
  void openAt(int64_t from);
  // Takes one piece; false stops the transfer after an error.
  bool take(std::string_view piece);
  // Writes what is left, reports the final count and closes the file. The
  // error is the file system's; on success the hex SHA-256 of the body ("" when
  // not hashing).
  Result<std::string> finish();
  // Writes what arrived and closes the file, which stays for the next try.
  void abandon();

  const std::string& error() const { return error_; }
  int64_t count() const { return count_; }

 private:
  bool writeChunk();
  void report(bool last);
  bool close();

  std::filesystem::path dest_;
  Progress progress_;
  bool hash_;
  File file_;
  Sha256 digest_;
  std::string buf_;
  int64_t count_ = 0;
  std::chrono::steady_clock::time_point lastReport_;
  std::string error_;
};

}  // namespace twk
