#include "net/body_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/checkpoint.h"
#include "base/files.h"

namespace twk {

namespace {

constexpr size_t chunkSize = 256 * 1024;
constexpr auto reportEvery = std::chrono::milliseconds(150);

}  // namespace

void BodyFile::open() {
  file_ = openFile(dest_, "wb");
  if (!file_) error_ = utf8OfPath(dest_) + ": " + sysError(errno);
  buf_.reserve(chunkSize);
  lastReport_ = std::chrono::steady_clock::now();
}

void BodyFile::openAt(int64_t from) {
  buf_.reserve(chunkSize);
  lastReport_ = std::chrono::steady_clock::now();
  if (hash_) {
    File in = openFile(dest_, "rb");
    if (!in) {
      error_ = utf8OfPath(dest_) + ": " + sysError(errno);
      return;
    }
    std::string part(chunkSize, '\0');
    int64_t seen = 0;
    for (size_t n; (n = std::fread(part.data(), 1, part.size(), in.get())) > 0;) {
      digest_.update(std::string_view(part.data(), n));
      seen += static_cast<int64_t>(n);
    }
    if (std::ferror(in.get()) || seen != from) {
      error_ = utf8OfPath(dest_) + ": " + sysError(EIO);
      return;
    }
  }
  file_ = openFile(dest_, "ab");
  if (!file_) error_ = utf8OfPath(dest_) + ": " + sysError(errno);
  count_ = from;
}

bool BodyFile::take(std::string_view piece) {
  const auto size = static_cast<int64_t>(piece.size());
  while (!piece.empty() && error_.empty()) {
    if (buf_.size() == chunkSize) {
      if (!writeChunk()) return false;
      report(false);
    }
    size_t n = std::min(piece.size(), chunkSize - buf_.size());
    buf_.append(piece.substr(0, n));
    piece.remove_prefix(n);
  }
  checkpoint(Checkpoint::bodyBytes, size);
  return error_.empty();
}

Result<std::string> BodyFile::finish() {
  if (error_.empty() && !buf_.empty()) writeChunk();
  if (error_.empty()) report(true);
  if (!close() && error_.empty()) error_ = utf8OfPath(dest_) + ": " + sysError(errno);
  if (!error_.empty()) return fail(error_);
  if (!hash_) return std::string();
  return digest_.finish();
}

void BodyFile::abandon() {
  if (error_.empty() && !buf_.empty()) writeChunk();
  close();
}

bool BodyFile::writeChunk() {
  if (std::fwrite(buf_.data(), 1, buf_.size(), file_.get()) != buf_.size() || std::fflush(file_.get()) != 0) {
    error_ = utf8OfPath(dest_) + ": " + sysError(errno);
    return false;
  }
  if (hash_) digest_.update(buf_);
  count_ += static_cast<int64_t>(buf_.size());
  buf_.clear();
  return true;
}

void BodyFile::report(bool last) {
  auto now = std::chrono::steady_clock::now();
  if (!last && now - lastReport_ <= reportEvery) return;
  lastReport_ = now;
  if (progress_) progress_(count_);
}

bool BodyFile::close() {
  if (!file_) return true;
  return std::fclose(file_.release()) == 0;
}

}  // namespace twk
