#include "server/conf.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "base/files.h"
#include "build_config.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "net/url_parts.h"
#include "platform/platform.h"

namespace twk {

namespace {

std::mutex confMu;
std::string srvURL;
std::string token;
// Serialises the changes of the session: the token's replacement and the
// write or removal of session.bin, so that of two changes at once the one
// that replaced the token last also leaves the file. Taken before confMu,
// which stays short inside it.
std::mutex sessionMu;

std::filesystem::path serverFile() { return dataDir() / "server.json"; }
std::filesystem::path sessionFile() { return dataDir() / "session.bin"; }

// The "server" key of a serverConf record; other keys are ignored.
std::string confServer(const std::string& json) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return "";
  auto it = j.find("server");
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// Deletes session.bin; a missing file is no error. The caller holds
// sessionMu.
Result<void> dropSessionFile() {
  std::error_code ec;
  std::filesystem::remove(sessionFile(), ec);
  if (ec) return tl::unexpected(fileError(sessionFile(), ec));
  return {};
}

Result<void> saveServerLocked() {
  if (auto r = makeDirs(dataDir(), dataDirMode); !r) return r;
  return writeFileAtomic(serverFile(), nlohmann::json{{"server", srvURL}}.dump());
}

}  // namespace

bool privateHost(const std::string& host) {
  // Only the beginning is matched: the rest of the host may hold bytes that
  // are not UTF-8 (libcurl decodes "%BB" in a host), which no ".*" of RE2
  // would match.
  static const RE2 range172(R"(^172\.(1[6-9]|2\d|3[01])\.)");
  auto starts = [&](const char* p) { return host.rfind(p, 0) == 0; };
  return host == "localhost" || starts("127.") || starts("10.") || starts("192.168.") ||
         RE2::PartialMatch(host, range172);
}

Result<void> validServer(const std::string& address) {
  auto invalid = [] { return fail(L("Ungültige Adresse – z. B. ", "Invalid address – e.g. ") + TWK_EXAMPLE_SERVER); };
  // The scheme is checked here, so any scheme parses.
  auto url = parseUrl(address);
  if (!url) return invalid();
  // The host, the query and the user part are judged as written: the
  // parser's normal form would let "http://2130706433" pass as 127.0.0.1
  // and hide an empty "?" or "@".
  const std::string& scheme = url->scheme;
  std::string host = url->writtenHost;
  bool hasUser = url->writtenUser || !url->user.empty() || !url->password.empty();
  bool hasQuery = url->writtenQuery || !url->query.empty();
  if (host.empty() || url->host.empty() || (scheme != "https" && scheme != "http") || hasQuery || hasUser) {
    return invalid();
  }
  if (scheme == "https") return {};
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!privateHost(host)) return fail(L("Bitte https:// verwenden", "Please use https://"));
  return {};
}

std::string tailServer(const std::filesystem::path& file) {
  static const RE2 tailRe(R"(#TWKCONF#(\{[^#]{2,400}\})#END#$)");
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::streamoff size = in.tellg();
  if (size < 600) return "";
  std::string tail(512, '\0');
  if (!in.seekg(size - 512) || !in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return "";
  while (!tail.empty() && tail.back() == '\0') tail.pop_back();
  std::string object;
  if (!RE2::PartialMatch(tail, tailRe, &object)) return "";
  std::string address = confServer(object);
  if (address.empty() || !validServer(address)) return "";
  return address;
}

void loadConf() {
  std::lock_guard lock(confMu);
  srvURL.clear();
  token.clear();
  if (auto text = readFile(serverFile())) {
    std::string address = confServer(*text);
    if (!address.empty() && validServer(address)) srvURL = address;
  }
  if (srvURL.empty()) {
    std::string address = tailServer(platform::exePath());
    if (!address.empty()) {
      srvURL = address;
      (void)saveServerLocked();
    }
  }
  if (auto blob = readFile(sessionFile())) {
    if (auto plain = platform::unprotect(*blob); plain && plain->size() == 64) token = *plain;
  }
}

Result<void> setServer(const std::string& address) {
  std::string a = address;
  const char* blanks = " \t\r\n\v\f";
  a.erase(0, a.find_first_not_of(blanks) == std::string::npos ? a.size() : a.find_first_not_of(blanks));
  a.erase(a.find_last_not_of(blanks) + 1);
  while (!a.empty() && a.back() == '/') a.pop_back();
  if (auto r = validServer(a); !r) return r;
  std::lock_guard session(sessionMu);
  bool otherServer;
  Result<void> saved;
  {
    std::lock_guard lock(confMu);
    // The session belongs to the server it was made with: another server
    // must never see its token.
    otherServer = a != srvURL;
    srvURL = a;
    if (otherServer) token.clear();
    saved = saveServerLocked();
  }
  if (otherServer) {
    if (auto r = dropSessionFile(); !r) return r;
  }
  return saved;
}

std::string server() {
  std::lock_guard lock(confMu);
  return srvURL;
}

Result<void> setToken(const std::string& t) {
  std::lock_guard session(sessionMu);
  {
    std::lock_guard lock(confMu);
    token = t;
  }
  if (!t.empty()) {
    auto blob = platform::protect(t);
    if (!blob) return tl::unexpected(blob.error());
    return writeFileAtomic(sessionFile(), *blob);
  }
  return dropSessionFile();
}

std::string currentToken() {
  std::lock_guard lock(confMu);
  return token;
}

}  // namespace twk
