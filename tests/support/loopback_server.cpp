/*
 * Serves HTTP on a thread of its own and keeps a copy of each request that reaches a registered
 * handler. The port is bound in the constructor, so url() is usable before start() begins to
 * listen. Handlers run on the server's threads while the test calls seen(), so mu_ guards the list
 * they share.
 */
#include "support/loopback_server.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>

namespace twk::test {

LoopbackServer::LoopbackServer() {
  // One request per connection: a connection the shared clients keep alive
  // would otherwise hold the server for its keep-alive time when it stops.
  svr_.set_keep_alive_max_count(1);
  port_ = svr_.bind_to_any_port("127.0.0.1");
}

void LoopbackServer::record(const httplib::Request& req) {
  SeenRequest r{req.method, req.path, req.target, {}, req.body};
  // For a repeated header emplace keeps the first value: X-A: 1 followed by X-A: 2 is stored as 1.
  for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
  std::lock_guard lock(mu_);
  seen_.push_back(std::move(r));
}

void LoopbackServer::get(const std::string& pattern, Handler h) {
  svr_.Get(pattern, [this, h](const httplib::Request& req, httplib::Response& res) {
    record(req);
    h(req, res);
  });
}

void LoopbackServer::post(const std::string& pattern, Handler h) {
  svr_.Post(pattern, [this, h](const httplib::Request& req, httplib::Response& res) {
    record(req);
    h(req, res);
  });
}

// Returns only when the server is running, so a request or a stop right after it finds it ready.
void LoopbackServer::start() {
  thread_ = std::thread([this] { svr_.listen_after_bind(); });
  while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  // Without start() there is no thread to stop or join.
  if (thread_.joinable()) {
    svr_.stop();
    thread_.join();
  }
}

std::vector<SeenRequest> LoopbackServer::seen() {
  std::lock_guard lock(mu_);
  return seen_;
}

// httplib.h brings Winsock on Windows and has started it.
int closedPort() {
#ifdef _WIN32
  SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int len = sizeof(sockaddr_in);
#else
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  socklen_t len = sizeof(sockaddr_in);
#endif
  // Port 0 lets the system pick a free port, which getsockname then reads back; listen is never
  // called.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
#ifdef _WIN32
  ::closesocket(fd);
#else
  ::close(fd);
#endif
  return ntohs(a.sin_port);
}

}  // namespace twk::test
