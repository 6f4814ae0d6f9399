#include "update/update_run.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/version.h"
#include "net/body_file.h"
#include "net/http_client.h"
#include "net/resume.h"
#include "platform/platform.h"
#include "server/api.h"
#include "server/conf.h"
#include "update/layout.h"
#include "update/version.h"

namespace twk {

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

constexpr size_t starterMaxBody = 64u << 20;
// Shorter than the pause of about three seconds in restartSelf, so the window is asked to close
// before the new program starts.
constexpr auto quitDelay = std::chrono::milliseconds(700);

// The client of the two downloads: 600 s for the whole request, and no
// session token is ever sent with it.
const HttpClient& updCli() {
  static const HttpClient c(HttpLimits{.total = std::chrono::seconds(600)});
  return c;
}

Result<updInfo> fetchInfo() {
  auto text = apiWith(httpCli(), "GET", "/api/launcher/client", std::nullopt, Decode::json);
  if (!text) return tl::unexpected(text.error());
  return parseUpdInfo(*text);
}

std::string notLoaded() { return L("Update konnte nicht geladen werden", "The update could not be loaded"); }

// The executable's bytes, through a file in the download folder so that a
// download cut off (connection lost, launcher closed) goes on where it
// stopped at the next try (Range with If-Range, as the package downloads
// do). At most size + 1 bytes are taken, each read counted for the
// progress; only a whole answer (200, or a 206 with exactly the rest)
// counts. The bytes are checked by the caller; the file goes once they are
// read.
Result<std::string> download(const UpdateSink& sink, const updInfo& info) {
  const fs::path part = dataDir() / "dl" / "launcher-update";
  if (!makeDirs(part.parent_path(), dataDirMode)) return fail(notLoaded());
  const int64_t limit = info.size < 0 ? 0 : info.size + 1;
  std::optional<Resume> from = resumeFrom(part);
  for (;;) {
    HttpRequest req{"GET", server() + "/api/launcher/client/file", {}, std::nullopt};
    if (from) askRest(req, *from);
    progressReader progress(sink, info.size);
    BodyFile writer(part, nullptr, false);
    Take take = Take::none;
    int64_t received = 0;
    HttpSink reader{[&](const HttpHead& h) {
                      take = takeHead(h, from, part, writer);
                      if (take == Take::rest) {
                        received = from->from;
                        progress.count(static_cast<size_t>(received));
                      }
                    },
                    [&](std::string_view piece) {
                      if (take != Take::rest && take != Take::whole) return false;
                      piece = piece.substr(0, static_cast<size_t>(std::max<int64_t>(0, limit - received)));
                      received += static_cast<int64_t>(piece.size());
                      progress.count(piece.size());
                      return writer.take(piece) && received < limit;
                    }};
    auto head = updCli().send(req, reader);
    if (take == Take::again) {
      dropPartial(part);
      from.reset();
      continue;
    }
    if (take == Take::none) return fail(notLoaded());
    if (!head) {
      // What arrived stays, with its validator, for the next try.
      writer.abandon();
      return fail(notLoaded());
    }
    if (!writer.finish()) return fail(notLoaded());
    auto bytes = readFile(part);
    dropPartial(part);
    if (!bytes) return fail(notLoaded());
    return bytes;
  }
}

// A new starter when the server names one that differs from the present
// one. Every failure here leaves the present starter; the update goes on.
void updateStarter(const updInfo& info) {
  // An unreadable starter has the sum "", which differs from any offered sum, so it is fetched
  // too.
  if (info.starter.empty() || info.starter == fileSum(baseDir() / platform::starterName)) return;
  auto answer =
      updCli().fetch(HttpRequest{"GET", server() + "/api/launcher/client/starter", {}, std::nullopt}, starterMaxBody);
  if (!answer || answer->head.status != 200 || sha256Hex(answer->body) != info.starter) return;
  (void)replaceStarter(answer->body);
}

}  // namespace

Result<updInfo> parseUpdInfo(const std::string& json) {
  auto j = ojson::parse(json, nullptr, false);
  auto unclear = [] { return fail(L("Unverständliche Antwort vom Server", "Unclear answer from the server")); };
  // JSON null means no offer and is a success with an empty version. Malformed text parses to a
  // discarded value, neither null nor object, and fails below.
  if (j.is_null()) return updInfo{};
  if (!j.is_object()) return unclear();
  updInfo info;
  auto text = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!text("version", info.version) || !text("sha256", info.sha256) || !text("starter", info.starter)) return unclear();
  if (auto it = j.find("size"); it != j.end() && !it->is_null()) {
    // Non-negative numbers are parsed as unsigned, so one above INT64_MAX would turn negative in
    // the conversion below.
    if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX)) return unclear();
    info.size = it->get<int64_t>();
  }
  if (auto it = j.find("changes"); it != j.end()) info.changes = *it;
  return info;
}

RawJson updateInfo() {
  const char* mine = appVersion();
  ojson out{{"mine", mine}, {"newer", false}};
  if (auto info = fetchInfo()) {
    out["newer"] = !info->version.empty() && verLess(mine, info->version);
    out["version"] = info->version;
    out["changes"] = info->changes.value_or(nullptr);
  }
  // Invalid UTF-8 is replaced, because dump would otherwise throw on it.
  return RawJson{out.dump(-1, ' ', false, ojson::error_handler_t::replace)};
}

void progressReader::count(size_t n) {
  read_ += static_cast<int64_t>(n);
  // Whole division: of 1000 bytes the first 9 give 0, equal to the initial last_, and stay silent;
  // a single read of 300 reports 30 at once, skipping the steps between.
  int64_t pct = read_ * 100 / total_;
  if (pct == last_) return;
  last_ = pct;
  if (sink_.progress) sink_.progress(pct);
}

Result<void> replaceExecutable(const fs::path& exe, std::string_view bytes) {
  fs::path fresh = withSuffix(exe, ".new");
  fs::path old = withSuffix(exe, ".old");
  std::error_code ec;
  fs::remove(old, ec);
  if (auto written = writeFileMode(fresh, bytes, fs::perms(0755)); !written) {
    return fail(L("Neben der EXE kann nicht geschrieben werden: ", "Cannot write next to the EXE: ") +
                written.error().text);
  }
  if (auto kept = renamePath(exe, old); !kept) {
    fs::remove(fresh, ec);
    return tl::unexpected(named(utf8OfPath(exe), kept.error()));
  }
  // A virus scanner looks at the new file as soon as it is written; the
  // rename waits for it a moment.
  if (auto placed = renamePath(fresh, exe); !placed) {
    (void)renamePath(old, exe);
    return tl::unexpected(named(utf8OfPath(exe), placed.error()));
  }
  return {};
}

Result<void> updateRun(const UpdateSink& sink) { return updateRunAt(sink, platform::exePath()); }

Result<void> updateRunAt(const UpdateSink& sink, const fs::path& exe) {
  auto info = fetchInfo();
  if (!info) return tl::unexpected(info.error());
  // Only a strictly higher version passes; "1.2" and "1.2.0" are equal, so neither updates the
  // other.
  if (info->version.empty() || !verLess(appVersion(), info->version)) {
    return fail(L("Kein neueres Tidewick auf dem Server", "No newer Tidewick on the server"));
  }

  auto bytes = download(sink, *info);
  if (!bytes) return tl::unexpected(bytes.error());
  if (bytes->size() != static_cast<uint64_t>(info->size) || sha256Hex(*bytes) != info->sha256) {
    return fail(L("Das Update kam beschädigt an – bitte noch einmal versuchen",
                  "The update arrived damaged – please try again"));
  }

  if (installedLayoutAt(exe)) {
    if (auto r = installVersion(info->version, *bytes); !r) {
      return fail(L("Das Update kann nicht gespeichert werden: ", "The update cannot be saved: ") + r.error().text);
    }
    updateStarter(*info);
    // The starter picks the highest installed version, so it is started here instead of the new
    // executable.
    if (auto r = restartSelf(baseDir() / platform::starterName); !r) return r;
  } else {
    if (exe.empty()) return fail(L("Der Pfad der EXE ist unbekannt", "The path of the EXE is unknown"));
    std::error_code ec;
    // With links resolved, the renames act on the program file itself and leave a link to it in
    // place.
    fs::path real = fs::canonical(exe, ec);
    if (ec) return tl::unexpected(fileError(exe, ec));
    if (auto r = replaceExecutable(real, *bytes); !r) return r;
    if (auto r = restartSelf(real); !r) return r;
  }

  // The answer reaches the page before the window closes.
  std::thread([quit = sink.quit] {
    // This thread holds its own copy of quit, since sink may be gone when the delay ends.
    std::this_thread::sleep_for(quitDelay);
    if (quit) quit();
  }).detach();
  return {};
}

}  // namespace twk
