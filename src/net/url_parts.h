#pragma once
// The parts of an address as libcurl's URL parser reads them.
#include <optional>
#include <string>

namespace twk {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // as the parser gives it (IPv6 hosts in brackets)
  std::string user;
  std::string password;
  std::string query;
};

// Parses address with any scheme accepted; nothing is guessed or rewritten.
// Empty when libcurl refuses the text. Any thread.
std::optional<UrlParts> parseUrl(const std::string& address);

}  // namespace twk
