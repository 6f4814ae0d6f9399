#include "net/url_parts.h"

#include <curl/curl.h>

#include <cctype>

namespace twk {

namespace {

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

std::optional<UrlParts> parseUrl(const std::string& address) {
  UrlHandle url;
  if (!url.h || curl_url_set(url.h, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts{url.part(CURLUPART_SCHEME), url.part(CURLUPART_HOST), url.part(CURLUPART_USER),
                 url.part(CURLUPART_PASSWORD), url.part(CURLUPART_QUERY)};
  for (auto& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return parts;
}

}  // namespace twk
