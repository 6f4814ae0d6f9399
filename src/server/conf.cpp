#include "server/conf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "app/i18n.h"
#include "app/paths.h"
#include "base/files.h"
#include "base/unique_fd.h"
#include "build_config.h"
#include "platform/platform.h"

namespace twk {

namespace {

std::mutex confMu;
std::string srvURL;
std::string token;

std::filesystem::path serverFile() { return dataDir() / "server.json"; }
std::filesystem::path sessionFile() { return dataDir() / "session.bin"; }

// The "server" key of a serverConf record; other keys are ignored.
std::string confServer(const std::string& json) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return "";
  auto it = j.find("server");
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

Result<void> saveServerLocked() {
  if (auto r = makeDirs(dataDir(), dataDirMode); !r) return r;
  return writeFileAtomic(serverFile(), nlohmann::json{{"server", srvURL}}.dump());
}

struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;

  // One part of the parsed address; "" when it is absent.
  std::string part(CURLUPart which) const {
    char* v = nullptr;
    if (curl_url_get(h, which, &v, 0) != CURLUE_OK || !v) return "";
    std::string s(v);
    curl_free(v);
    return s;
  }
};

}  // namespace

bool privateHost(const std::string& host) {
  static const RE2 range172(R"(172\.(1[6-9]|2\d|3[01])\..*)");
  auto starts = [&](const char* p) { return host.rfind(p, 0) == 0; };
  return host == "localhost" || starts("127.") || starts("10.") || starts("192.168.") ||
         RE2::FullMatch(host, range172);
}

Result<void> validServer(const std::string& address) {
  auto invalid = [] { return fail(L("Ungültige Adresse – z. B. ", "Invalid address – e.g. ") + TWK_EXAMPLE_SERVER); };
  UrlHandle url;
  // The scheme is checked below, so any scheme parses here; nothing is
  // guessed or rewritten.
  if (!url.h || curl_url_set(url.h, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return invalid();
  }
  std::string scheme = url.part(CURLUPART_SCHEME);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string host = url.part(CURLUPART_HOST);
  bool hasUser = !url.part(CURLUPART_USER).empty() || !url.part(CURLUPART_PASSWORD).empty();
  if (host.empty() || (scheme != "https" && scheme != "http") || !url.part(CURLUPART_QUERY).empty() || hasUser) {
    return invalid();
  }
  if (scheme == "https") return {};
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!privateHost(host)) return fail(L("Bitte https:// verwenden", "Please use https://"));
  return {};
}

std::string tailServer(const std::filesystem::path& file) {
  static const RE2 tailRe(R"(#TWKCONF#(\{[^#]{2,400}\})#END#$)");
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return "";
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || st.st_size < 600) return "";
  std::string tail(512, '\0');
  if (::pread(fd.get(), tail.data(), tail.size(), st.st_size - 512) != 512) return "";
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
  std::lock_guard lock(confMu);
  srvURL = a;
  return saveServerLocked();
}

std::string server() {
  std::lock_guard lock(confMu);
  return srvURL;
}

Result<void> setToken(const std::string& t) {
  {
    std::lock_guard lock(confMu);
    token = t;
  }
  if (!t.empty()) {
    auto blob = platform::protect(t);
    if (!blob) return tl::unexpected(blob.error());
    return writeFileAtomic(sessionFile(), *blob);
  }
  std::error_code ec;
  std::filesystem::remove(sessionFile(), ec);
  if (ec) return fail(sessionFile().string() + ": " + ec.message());
  return {};
}

std::string currentToken() {
  std::lock_guard lock(confMu);
  return token;
}

}  // namespace twk
