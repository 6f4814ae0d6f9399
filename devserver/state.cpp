/*
 * Keeps the demo server's members, codes, sessions and faults in memory and finds out who is
 * behind a request. A sign-in runs from newCode through takeCode to newSession, whose token
 * signedIn later resolves; withRight and teamMember build on that. Lookups hand out copies taken
 * under the mutex, so a caller's Member is a snapshot and changed rights must go through setPerms.
 * The mutex is not recursive: a method holding it must not call another one that locks.
 */
#include "state.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <stdexcept>

namespace twk::dev {

bool Member::has(const std::string& right) const {
  // Owner and deputy pass without a look at perms, so an emptied list takes nothing from them.
  return role == "owner" || role == "deputy" || std::find(perms.begin(), perms.end(), right) != perms.end();
}

json Member::me() const {
  return {{"id", id},       {"name", name},     {"role", role},       {"team", team},
          {"admin", admin}, {"perms", perms},   {"avatar", avatar},   {"discord", discord}};
}

DevState::DevState(Options opts) : opts_(std::move(opts)) {
  const std::vector<std::string> all{"news.write", "shop.review", "coins.book"};
  // The two flags after the role are team and admin; the last one is locked.
  members_ = {
      {"1001", "Maren Tide", "owner", true, true, all, "a1b2c3d4e5f60718293a4b5c6d7e8f90", "311000000000000001", false},
      {"1002", "Ostwind", "moderator", true, false, {"news.write"}, "", "311000000000000002", false},
      {"1003", "Kiesel", "player", false, false, {}, "", "311000000000000003", false},
      {"1004", "Grummel", "player", false, false, {}, "", "311000000000000004", true},
  };
}

std::vector<Member> DevState::members() const {
  std::lock_guard lock(mu_);
  return members_;
}

std::optional<Member> DevState::memberById(const std::string& id) const {
  std::lock_guard lock(mu_);
  for (const auto& m : members_)
    if (m.id == id) return m;
  return std::nullopt;
}

bool DevState::setPerms(const std::string& id, const std::vector<std::string>& perms) {
  std::lock_guard lock(mu_);
  for (auto& m : members_) {
    if (m.id != id) continue;
    m.perms = perms;
    return true;
  }
  return false;
}

std::string DevState::newCode(const std::string& memberId) {
  std::string code = randomHex(12);
  std::lock_guard lock(mu_);
  codes_[code] = memberId;
  return code;
}

std::optional<std::string> DevState::takeCode(const std::string& code) {
  // Lookup and erase share one lock, so two requests with the same code cannot both get the
  // member.
  std::lock_guard lock(mu_);
  auto it = codes_.find(code);
  if (it == codes_.end()) return std::nullopt;
  std::string id = it->second;
  codes_.erase(it);
  return id;
}

std::string DevState::newSession(const std::string& memberId) {
  std::string token = randomHex(32);
  std::lock_guard lock(mu_);
  sessions_[token] = memberId;
  return token;
}

void DevState::endSession(const std::string& token) {
  std::lock_guard lock(mu_);
  sessions_.erase(token);
}

std::optional<Member> DevState::signedIn(const httplib::Request& req, httplib::Response& res) const {
  std::string auth = req.get_header_value("Authorization");
  std::string token = auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : "";
  std::optional<Member> m;
  {
    // Sessions hold only the member id, so changed rights count from the next request. The lock
    // ends before an error is answered.
    std::lock_guard lock(mu_);
    if (auto it = sessions_.find(token); it != sessions_.end()) {
      for (const auto& x : members_)
        if (x.id == it->second) m = x;
    }
  }
  // A locked member gets the same answer as an unknown token.
  if (!m || m->locked) {
    sendError(res, 401, "launcher.signed_out");
    return std::nullopt;
  }
  return m;
}

std::optional<Member> DevState::withRight(const httplib::Request& req, httplib::Response& res,
                                          const std::string& right) const {
  auto m = signedIn(req, res);
  // An empty m means signedIn has already answered 401, so it is passed on untouched. A right
  // counts only together with team membership.
  if (m && !(m->team && m->has(right))) {
    sendError(res, 403, "launcher.denied");
    return std::nullopt;
  }
  return m;
}

std::optional<Member> DevState::teamMember(const httplib::Request& req, httplib::Response& res) const {
  auto m = signedIn(req, res);
  if (m && !m->team) {
    sendError(res, 403, "launcher.denied");
    return std::nullopt;
  }
  return m;
}

Fault DevState::faultFor(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = opts_.faults.find(path);
  return it == opts_.faults.end() ? Fault{} : it->second;
}

void DevState::setFault(const std::string& path, Fault f) {
  std::lock_guard lock(mu_);
  // Replaces the route's whole fault; settings of an earlier one are not merged in.
  opts_.faults[path] = std::move(f);
}

void DevState::clearFaults() {
  std::lock_guard lock(mu_);
  opts_.faults.clear();
}

void sendJson(httplib::Response& res, const json& body, int status) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& code) { sendJson(res, {{"error", code}}, status); }

// With exceptions off, a broken body gives a discarded value, for which is_object() is false,
// instead of a throw.
json bodyJson(const httplib::Request& req) { return json::parse(req.body, nullptr, false); }

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random bytes");
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Unsigned, because a negative char would index before the table. Each byte gives two digits, so
  // 12 bytes make 24 characters.
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

}  // namespace twk::dev
