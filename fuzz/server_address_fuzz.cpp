// The check of a community server address. The input is the address text.
//
// Properties, for an address the check accepts:
// - its scheme is http or https, and it holds no query and no user part,
//   neither as the parser reads it nor as it is written;
// - the host that libcurl will connect to is not empty;
// - over plain http, both the host as written and the host libcurl reads
//   are private hosts, so the address cannot reach a public host in clear.
// Setting the address trims it and stores what the check accepted.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/url_parts.h"
#include "server/conf.h"

namespace {

using twk::fuzz::check;

std::string bare(std::string host) {
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string address(reinterpret_cast<const char*>(data), size);
  auto verdict = twk::validServer(address);
  auto url = twk::parseUrl(address);
  if (!verdict) {
    check(!verdict.error().text.empty(), "a refusal carries a message");
    return 0;
  }
  check(url.has_value(), "an accepted address parses", address);
  check(url->scheme == "http" || url->scheme == "https", "the scheme is http or https", address);
  check(url->query.empty() && !url->writtenQuery, "no query", address);
  check(url->user.empty() && url->password.empty() && !url->writtenUser, "no user part", address);
  check(!url->host.empty() && !url->writtenHost.empty(), "a host", address);
  if (url->scheme == "http") {
    check(twk::privateHost(bare(url->writtenHost)), "plain http only to a private host as written", address);
    check(twk::privateHost(bare(url->host)), "plain http only to a private host as libcurl reads it", address);
  }
  // What the address text itself shows: no "?" and no "@" before the
  // fragment, so no part of the address is hidden from the reader.
  std::string beforeFragment = address.substr(0, address.find('#'));
  check(beforeFragment.find('?') == std::string::npos, "no question mark before the fragment", address);
  size_t authority = beforeFragment.find("//");
  if (authority != std::string::npos) {
    std::string rest = beforeFragment.substr(authority + 2);
    check(rest.substr(0, rest.find('/')).find('@') == std::string::npos, "no @ in the authority", address);
  }
  return 0;
}
