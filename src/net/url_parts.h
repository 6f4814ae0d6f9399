#pragma once
// The parts of an address as libcurl's URL parser reads them, and the parts
// that rules about the address must read as the user wrote them.
#include <optional>
#include <string>

namespace twk {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // as the parser gives it (IPv6 hosts in brackets)
  std::string user;
  std::string password;
  std::string query;

  // As written: libcurl reads "127.1" as "127.0.0.1", "https:///x" as host
  // "x", and an empty "?" or "@" as no query or user at all.
  std::string writtenHost;   // the text between "//" (and any user part) and the port, path, query or fragment
  bool writtenQuery = false;  // a "?" before any fragment
  bool writtenUser = false;   // an "@" in the authority
};

// Parses address with any scheme accepted; nothing is guessed or rewritten.
// Empty when libcurl refuses the text. Any thread.
std::optional<UrlParts> parseUrl(const std::string& address);

}  // namespace twk
