/*
 * Splits an address in two ways: libcurl's parser supplies the parts, and a scan of the raw text
 * records how user, host and query were written. The scan runs only on addresses libcurl has
 * accepted.
 */
#include "net/url_parts.h"

#include <curl/curl.h>

#include <cctype>

namespace twk {

namespace {

// Owns the libcurl handle; a copy would free it twice.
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

// Fills the written parts from the text itself: the authority follows the
// scheme's "://" and runs to the first "/", "?" or "#".
void readWritten(const std::string& address, UrlParts& parts) {
  // Without "://" the written parts stay untouched.
  auto colon = address.find(':');
  if (colon == std::string::npos || address.compare(colon + 1, 2, "//") != 0) return;
  size_t start = colon + 3;
  size_t end = address.find_first_of("/?#", start);
  if (end == std::string::npos) end = address.size();
  std::string authority = address.substr(start, end - start);
  // The last "@" ends the user part: "a@b@host" gives "host".
  auto at = authority.rfind('@');
  parts.writtenUser = at != std::string::npos;
  std::string hostPort = parts.writtenUser ? authority.substr(at + 1) : authority;
  // Brackets hold colons of their own, so "[::1]:8080" gives "[::1]".
  if (!hostPort.empty() && hostPort.front() == '[') {
    auto close = hostPort.find(']');
    parts.writtenHost = close == std::string::npos ? hostPort : hostPort.substr(0, close + 1);
  } else {
    parts.writtenHost = hostPort.substr(0, hostPort.find(':'));
  }
  std::string rest = address.substr(end);
  // A "?" behind "#" belongs to the fragment: "/a#b?c" has no query, while a bare "/a?" counts as
  // one.
  parts.writtenQuery = rest.substr(0, rest.find('#')).find('?') != std::string::npos;
}

}  // namespace

std::optional<UrlParts> parseUrl(const std::string& address) {
  UrlHandle url;
  // Schemes libcurl does not support pass too, so success does not mean the address can be
  // fetched.
  if (!url.h || curl_url_set(url.h, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = url.part(CURLUPART_SCHEME);
  parts.host = url.part(CURLUPART_HOST);
  parts.user = url.part(CURLUPART_USER);
  parts.password = url.part(CURLUPART_PASSWORD);
  parts.query = url.part(CURLUPART_QUERY);
  for (auto& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  readWritten(address, parts);
  return parts;
}

}  // namespace twk
