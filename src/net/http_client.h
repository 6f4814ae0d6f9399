#pragma once
// HTTP clients on libcurl. One client is shared by every task: requests run
// concurrently on easy handles of their own and share the connection cache.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace twk {

// Time limits and connection settings of one client; zero means none.
struct HttpLimits {
  std::chrono::milliseconds total{0};         // whole request, header and body
  std::chrono::milliseconds connect{0};       // the connection alone
  std::chrono::milliseconds headerWithin{0};  // the answer's header after sending
  std::chrono::seconds idleClose{0};          // reuse connections idle no longer than this
  bool ipv4Only = false;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;  // none: no body at all
};

// What arrives of the answer before its body.
struct HttpHead {
  long status = 0;
  std::string contentType;
  std::string location;  // a redirect's target, made absolute; never followed by the client
  // The answer's validators and the range it carries ("" when absent), for
  // a download that goes on where an earlier one stopped.
  std::string etag;
  std::string lastModified;
  std::string contentRange;
};

// Receives the answer: head once, then the body in pieces. Returning false
// from body stops reading; the request then ends without error.
struct HttpSink {
  std::function<void(const HttpHead&)> head;
  std::function<bool(std::string_view)> body;
};

class HttpClient {
 public:
  explicit HttpClient(HttpLimits limits);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and streams the answer into the sink. The error is
  // the transport's own text (no connection, time limit, TLS failure, a
  // read error after the head). Any thread.
  Result<HttpHead> send(const HttpRequest& req, const HttpSink& sink) const;

  // Sends and reads at most maxBody bytes of the answer; the rest is not
  // read. A read error after the head keeps what was read and marks the
  // answer as broken off.
  struct Answer {
    HttpHead head;
    std::string body;
    bool brokenOff = false;
  };
  Result<Answer> fetch(const HttpRequest& req, size_t maxBody) const;

 private:
  struct Shared;
  HttpLimits limits_;
  std::unique_ptr<Shared> shared_;
};

// The three clients of the community server, made once on first use:
// httpCli (20 s in all), httpCli4 (IPv4 only, 10 s to connect, 20 s in all)
// and dlCli (header within 30 s, idle connections closed after 60 s, no
// total limit). Proxies come from the environment.
const HttpClient& httpCli();
const HttpClient& httpCli4();
const HttpClient& dlCli();

// A query component in form encoding: letters, digits and -_.~ stay, a
// blank becomes "+", everything else %XX.
std::string queryEscape(std::string_view s);

}  // namespace twk
