#pragma once
// A real HTTP server on 127.0.0.1 for tests: handlers are cpp-httplib's,
// every request is recorded, and the server stops with the object.
#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twk::test {

struct SeenRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query as sent
  std::map<std::string, std::string> headers;
  std::string body;
  bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Register handlers before start(); each request is recorded before its
  // handler runs, so a client that got its answer finds it in seen().
  void get(const std::string& pattern, Handler h);
  void post(const std::string& pattern, Handler h);
  void start();

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<SeenRequest> seen();

 private:
  void record(const httplib::Request& req);

  httplib::Server svr_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<SeenRequest> seen_;
};

// A loopback port on which nothing listens.
int closedPort();

}  // namespace twk::test
