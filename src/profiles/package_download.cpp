// The two downloaders of profile packages.
#include "profiles/package_download.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "base/c_handles.h"
#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/version.h"
#include "server/api.h"

namespace twk {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t chunkSize = 256 * 1024;
constexpr auto reportEvery = std::chrono::milliseconds(150);
constexpr size_t pluginMax = 8 * 1024 * 1024;

std::string stoppedText() { return L("Download abgebrochen – Internet da?", "Download stopped – internet working?"); }

// "404 Not Found": the status line's code and reason.
std::string statusLine(long status) {
  std::string reason = reasonPhrase(status);
  return reason.empty() ? std::to_string(status) : std::to_string(status) + " " + reason;
}

// The body on its way to the file: pieces of any size are gathered into one
// 256 KiB buffer, and each full buffer is written as a whole, so the file
// grows in large writes and the body is never held whole.
class ChunkWriter {
 public:
  ChunkWriter(const fs::path& dst, const PkgProgress& progress) : dst_(dst), progress_(progress) {}

  bool open() {
    file_.reset(std::fopen(dst_.c_str(), "wb"));
    if (!file_) {
      error_ = dst_.string() + ": " + sysError(errno);
      return false;
    }
    buf_.reserve(chunkSize);
    last_ = Clock::now();
    return true;
  }

  bool take(std::string_view piece) {
    while (!piece.empty() && error_.empty()) {
      size_t n = std::min(piece.size(), chunkSize - buf_.size());
      buf_.append(piece.substr(0, n));
      piece.remove_prefix(n);
      if (buf_.size() == chunkSize && flush()) report();
    }
    return error_.empty();
  }

  // Writes the rest and reports the final count; the file stays open.
  bool finish() {
    if (error_.empty() && !buf_.empty()) flush();
    if (error_.empty() && progress_) progress_(count_);
    return error_.empty();
  }

  // Closes the file; false with the error set when the close fails.
  bool close() {
    if (!file_) return true;
    if (std::fclose(file_.release()) != 0 && error_.empty()) error_ = dst_.string() + ": " + sysError(errno);
    return error_.empty();
  }

  int64_t count() const { return count_; }
  const std::string& error() const { return error_; }
  bool opened() const { return file_ != nullptr; }

 private:
  bool flush() {
    if (std::fwrite(buf_.data(), 1, buf_.size(), file_.get()) != buf_.size()) {
      error_ = dst_.string() + ": " + sysError(errno);
      return false;
    }
    count_ += static_cast<int64_t>(buf_.size());
    buf_.clear();
    return true;
  }

  void report() {
    auto now = Clock::now();
    if (now - last_ <= reportEvery) return;
    last_ = now;
    if (progress_) progress_(count_);
  }

  fs::path dst_;
  const PkgProgress& progress_;
  File file_;
  std::string buf_;
  int64_t count_ = 0;
  Clock::time_point last_;
  std::string error_;
};

}  // namespace

Result<void> downloadURL(const std::string& url, const fs::path& dst, int64_t size, const PkgProgress& progress,
                         const HttpClient& client) {
  if (auto made = makeDirs(dst.parent_path(), dataDirMode); !made) return made;

  HttpRequest req{"GET", url, {{"User-Agent", std::string("Tidewick/") + appVersion()}}, std::nullopt};
  ChunkWriter writer(dst, progress);
  long status = 0;
  bool headSeen = false;
  HttpSink sink{[&](const HttpHead& head) {
                  headSeen = true;
                  status = head.status;
                  if (status == 200) writer.open();
                },
                [&](std::string_view piece) { return status == 200 && writer.take(piece); }};
  auto head = client.send(req, sink);

  if (!headSeen) return fail(stoppedText());
  if (status != 200) return fail(L("Download nicht möglich", "Download not possible") + " (" + statusLine(status) + ")");
  if (!writer.error().empty()) {
    // A file that could not be made or written is reported as itself; what
    // was written stays for the next try to overwrite.
    writer.close();
    return fail(writer.error());
  }
  if (!head) {
    writer.finish();
    writer.close();
    return fail(stoppedText());
  }
  writer.finish();
  if (!writer.close()) return fail(writer.error());
  if (size > 0 && writer.count() != size) {
    std::error_code ec;
    fs::remove(dst, ec);
    return fail(L("kam unvollständig an – bitte noch einmal", "arrived incomplete – please try again"));
  }
  return {};
}

Result<void> downloadTW(const std::string& path, const fs::path& dst, const std::string& sha) {
  std::string body;
  long status = 0;
  HttpSink sink{[&](const HttpHead& head) { status = head.status; },
                [&](std::string_view piece) {
                  if (status != 200) return false;
                  // Anything beyond the limit is cut off; the hash test then
                  // refuses the file.
                  body.append(piece.substr(0, pluginMax - body.size()));
                  return body.size() < pluginMax;
                }};
  if (auto head = apiGetRaw(path, sink); !head) return tl::unexpected(head.error());
  if (status != 200) return fail(errText("launcher.mod_gone", status));
  if (sha256Hex(body) != sha) {
    return fail(L("Modul kam verändert an – bitte noch einmal", "A module arrived changed – please try again"));
  }
  if (auto made = makeDirs(dst.parent_path(), dataDirMode); !made) return made;
  return writeFileMode(dst, body, fs::perms(0600));
}

}  // namespace twk
