// The two downloaders of profile packages.
#include "profiles/package_download.h"

#include <optional>
#include <system_error>

#include "base/checkpoint.h"
#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/version.h"
#include "net/body_file.h"
#include "net/resume.h"
#include "profiles/profile_state.h"
#include "server/api.h"

namespace twk {

namespace {

constexpr size_t pluginMax = 8 * 1024 * 1024;

std::string stoppedText() { return L("Download abgebrochen – Internet da?", "Download stopped – internet working?"); }

// "404 Not Found": the status line's code and reason.
std::string statusLine(long status) {
  std::string reason = reasonPhrase(status);
  return reason.empty() ? std::to_string(status) : std::to_string(status) + " " + reason;
}

constexpr int maxRedirects = 10;

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool redirectAllowed(const std::string& to) {
  LPkg target;
  target.url = to;
  return !to.empty() && pkgURLOK(target);
}

}  // namespace

Result<void> downloadURL(const std::string& url, const fs::path& dst, int64_t size, const PkgProgress& progress,
                         const HttpClient& client) {
  if (auto made = makeDirs(dst.parent_path(), dataDirMode); !made) return made;

  // The package host's download address answers with a redirect to its file
  // host. A redirect is followed, at most ten times, and only to an address
  // that the package list itself could name, so the allowed hosts hold for
  // every hop; any other redirect is answered like any other status.
  // A download cut off by an earlier try goes on from its bytes: the rest
  // is asked for at every hop, and an answer that does not carry exactly
  // that rest starts the file over, once.
  std::optional<Resume> from = resumeFrom(dst);
  std::string at = url;
  for (int hops = 0;; ++hops) {
    HttpRequest req{"GET", at, {{"User-Agent", std::string("Tidewick/") + appVersion()}}, std::nullopt};
    if (from) askRest(req, *from);
    BodyFile writer(dst, progress, false);
    long status = 0;
    bool headSeen = false;
    Take take = Take::none;
    std::string next;
    HttpSink sink{[&](const HttpHead& head) {
                    headSeen = true;
                    status = head.status;
                    next = head.location;
                    take = takeHead(head, from, dst, writer);
                  },
                  [&](std::string_view piece) {
                    return (take == Take::rest || take == Take::whole) && writer.take(piece);
                  }};
    auto head = client.send(req, sink);

    if (!headSeen) return fail(stoppedText());
    if (take == Take::again) {
      dropPartial(dst);
      from.reset();
      at = url;
      hops = -1;
      continue;
    }
    if (isRedirect(status) && hops < maxRedirects && redirectAllowed(next)) {
      at = next;
      continue;
    }
    if (take == Take::none) {
      return fail(L("Download nicht möglich", "Download not possible") + " (" + statusLine(status) + ")");
    }
    if (!head || !writer.error().empty()) {
      // What was written stays, with its validator, for the next try to go
      // on from; a file that could not be made or written is reported as
      // itself.
      writer.abandon();
      return fail(writer.error().empty() ? stoppedText() : writer.error());
    }
    if (auto done = writer.finish(); !done) return tl::unexpected(done.error());
    std::error_code ec;
    fs::remove(rangeNote(dst), ec);
    if (size > 0 && writer.count() != size) {
      fs::remove(dst, ec);
      return fail(L("kam unvollständig an – bitte noch einmal", "arrived incomplete – please try again"));
    }
    return {};
  }
}

Result<void> downloadTW(const std::string& path, const fs::path& dst, const std::string& sha) {
  std::string body;
  long status = 0;
  HttpSink sink{[&](const HttpHead& head) { status = head.status; },
                [&](std::string_view piece) {
                  if (status != 200) return false;
                  // Anything beyond the limit is cut off; the hash test then
                  // refuses the file.
                  const size_t before = body.size();
                  body.append(piece.substr(0, pluginMax - body.size()));
                  checkpoint(Checkpoint::bodyBytes, static_cast<int64_t>(body.size() - before));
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
