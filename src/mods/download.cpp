// Fetching one mod archive from the community server.
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "base/c_handles.h"
#include "base/files.h"
#include "base/hex.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/download.h"
#include "server/api.h"
#include "server/conf.h"

namespace twk {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t chunkSize = 256 * 1024;
constexpr auto reportEvery = std::chrono::milliseconds(150);
constexpr size_t errorBodyMax = 4096;

struct DigestFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

std::string stoppedText() { return L("Download abgebrochen – Internet da?", "Download stopped – internet working?"); }

// The error code of an error answer; "" when it is not the server's JSON.
std::string errorCode(const std::string& body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return "";
  auto it = j.find("error");
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// The body of a 200 answer on its way to the file. The client hands over
// pieces of any size; they are gathered into 256 KiB chunks, and each chunk
// is written and hashed as a whole. A full chunk waits for the next byte
// before it is written, so the last chunk is always written at the end of
// the body, where the final report follows: every count reported is then
// larger than the one before, and the full size is reported exactly once.
class BodyWriter {
 public:
  BodyWriter(const fs::path& dest, const Progress& progress) : dest_(dest), progress_(progress) {}

  // Creates or truncates the file; called when the answer's head is in.
  void open() {
    file_.reset(std::fopen(dest_.c_str(), "wb"));
    if (!file_) error_ = dest_.string() + ": " + sysError(errno);
    digest_.reset(EVP_MD_CTX_new());
    if (!digest_ || EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) != 1) error_ = "SHA-256";
    buf_.reserve(chunkSize);
    lastReport_ = Clock::now();
  }

  // Takes one piece; false stops the transfer after an error.
  bool take(std::string_view piece) {
    while (!piece.empty() && error_.empty()) {
      if (buf_.size() == chunkSize) {
        if (!writeChunk()) return false;
        report(false);
      }
      size_t n = std::min(piece.size(), chunkSize - buf_.size());
      buf_.append(piece.substr(0, n));
      piece.remove_prefix(n);
    }
    return error_.empty();
  }

  // Writes what is left, reports the final count and closes the file. The
  // error is the file system's; the hex digest on success.
  Result<std::string> finish() {
    if (error_.empty() && !buf_.empty()) writeChunk();
    if (error_.empty()) report(true);
    if (!close() && error_.empty()) error_ = dest_.string() + ": " + sysError(errno);
    if (!error_.empty()) return fail(error_);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (EVP_DigestFinal_ex(digest_.get(), md, &n) != 1) return fail("SHA-256");
    return hexLower(md, n);
  }

  // Writes what arrived and closes the file, which stays for the next try.
  void abandon() {
    if (error_.empty() && !buf_.empty()) writeChunk();
    close();
  }

  const std::string& error() const { return error_; }

 private:
  bool writeChunk() {
    if (std::fwrite(buf_.data(), 1, buf_.size(), file_.get()) != buf_.size() || std::fflush(file_.get()) != 0) {
      error_ = dest_.string() + ": " + sysError(errno);
      return false;
    }
    EVP_DigestUpdate(digest_.get(), buf_.data(), buf_.size());
    count_ += static_cast<int64_t>(buf_.size());
    buf_.clear();
    return true;
  }

  void report(bool last) {
    auto now = Clock::now();
    if (!last && now - lastReport_ <= reportEvery) return;
    lastReport_ = now;
    if (progress_) progress_(count_);
  }

  bool close() {
    if (!file_) return true;
    return std::fclose(file_.release()) == 0;
  }

  fs::path dest_;
  const Progress& progress_;
  File file_;
  Digest digest_;
  std::string buf_;
  int64_t count_ = 0;
  Clock::time_point lastReport_;
  std::string error_;
};

}  // namespace

Result<void> download(const std::string& serverId, const fs::path& dest, const Progress& progress, const LMod& mod,
                      const HttpClient& client) {
  if (auto made = makeDirs(dest.parent_path(), dataDirMode); !made) return made;

  HttpRequest req{"GET",
                  server() + "/api/launcher/modfile?game=" + queryEscape(serverId) + "&key=" + queryEscape(mod.key),
                  {{"Authorization", "Bearer " + currentToken()}},
                  std::nullopt};

  BodyWriter writer(dest, progress);
  long status = 0;
  bool headSeen = false;
  std::string errorBody;
  HttpSink sink{[&](const HttpHead& head) {
                  headSeen = true;
                  status = head.status;
                  if (status == 200) writer.open();
                },
                [&](std::string_view piece) {
                  if (status == 200) return writer.take(piece);
                  errorBody.append(piece.substr(0, errorBodyMax - errorBody.size()));
                  return errorBody.size() < errorBodyMax;
                }};
  auto head = client.send(req, sink);

  if (!headSeen) return fail(stoppedText());
  if (status != 200) return fail(errText(errorCode(errorBody), status));
  if (!head) {
    // The body broke off: what arrived stays, the next try truncates it. A
    // failed write that stopped the transfer is reported as itself.
    writer.abandon();
    return fail(writer.error().empty() ? stoppedText() : writer.error());
  }
  auto sum = writer.finish();
  if (!sum) return tl::unexpected(sum.error());
  if (*sum != mod.sha256) {
    std::error_code ec;
    fs::remove(dest, ec);
    std::string text = L("%s kam beschädigt an – bitte noch einmal", "%s arrived damaged – please try again");
    return fail(text.replace(text.find("%s"), 2, mod.folder));
  }
  return {};
}

}  // namespace twk
