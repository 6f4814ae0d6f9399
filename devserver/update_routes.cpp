// The launcher's self-update: what the newest version is, and its program
// file and starter. The offer comes from the command line (--update-version,
// --update-file, --update-starter); sizes and hashes are taken from the
// files at every request, so a test may swap a file while the server runs.
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include "routes.h"
#include "serve_bytes.h"

namespace twk::dev {

namespace {

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
  return buf;
}

// The change list sent with an offer, newest first, in the launcher's own
// changelog form. The running version's record is included on purpose: the
// update dialog must show only the records above the running version.
json changesFor(const std::string& version) {
  return json::array({
      {{"version", version},
       {"date", today()},
       {"de", {"Die Live-Karte lädt schneller und zeigt jetzt auch Gefährte.",
               "Downloads werden nach einem Abbruch sauber wiederholt."}},
       {"en", {"The live map loads faster and now shows vehicles too.",
               "Downloads are retried cleanly after an interruption."}}},
      {{"version", "0.14.0"},
       {"date", "14.11.2026"},
       {"de", {"Spielordner werden zuverlässig gemerkt."}},
       {"en", {"Game folders are remembered reliably."}}},
  });
}

// Serves one of the offered files, or 404 when none is configured.
void serveOffered(DevState& st, const httplib::Request& req, httplib::Response& res, const std::string& path) {
  if (path.empty()) return sendError(res, 404, "update.none");
  auto bytes = readFile(path);
  if (!bytes) return sendError(res, 500, "update.file");
  sendBytes(res, std::move(*bytes), st.faultFor(req.path), "application/octet-stream");
}

}  // namespace

void addUpdateRoutes(httplib::Server& srv, DevState& st) {
  // No session is needed: the launcher checks for updates already on the
  // sign-in screen, and a token it still sends is not looked at.
  srv.Get("/api/launcher/client", [&st](const httplib::Request&, httplib::Response& res) {
    const Options& o = st.options();
    if (o.updateVersion.empty())
      return sendJson(res, {{"version", ""}, {"size", 0}, {"sha256", ""}, {"changes", json::array()}, {"starter", ""}});

    json info = {{"version", o.updateVersion}, {"size", 0}, {"sha256", ""}, {"changes", changesFor(o.updateVersion)},
                 {"starter", ""}};
    if (!o.updateFile.empty()) {
      auto bytes = readFile(o.updateFile);
      if (!bytes) return sendError(res, 500, "update.file");
      info["size"] = bytes->size();
      info["sha256"] = sha256Hex(*bytes);
    }
    if (!o.updateStarter.empty()) {
      auto bytes = readFile(o.updateStarter);
      if (!bytes) return sendError(res, 500, "update.file");
      info["starter"] = sha256Hex(*bytes);
    }
    sendJson(res, info);
  });

  srv.Get("/api/launcher/client/file", [&st](const httplib::Request& req, httplib::Response& res) {
    serveOffered(st, req, res, st.options().updateFile);
  });
  srv.Get("/api/launcher/client/starter", [&st](const httplib::Request& req, httplib::Response& res) {
    serveOffered(st, req, res, st.options().updateStarter);
  });
}

}  // namespace twk::dev
