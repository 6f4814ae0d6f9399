#pragma once
// The demo community server's shared state: demo members, sign-in codes,
// sessions, command-line options and faults on demand. One lock guards all
// of it; route modules keep their own data behind locks of their own.
#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace twk::dev {

using json = nlohmann::json;

struct Member {
  std::string id;
  std::string name;
  std::string role;  // owner, deputy, moderator, player
  bool team = false;
  bool admin = false;
  std::vector<std::string> perms;  // news.write, shop.review, coins.book
  std::string avatar;
  std::string discord;
  bool locked = false;

  bool has(const std::string& right) const;
  json me() const;  // the member record as /me and the token exchange send it
};

// A misbehaviour of one route, switched on from the command line or the
// admin route.
struct Fault {
  int delayMs = 0;          // answer this much later (header included)
  int status = 0;           // answer this status instead
  std::string code;         // with this error code in the body
  bool dropMidBody = false;  // send half the body, then drop the connection
  bool wrongHash = false;    // serve bytes that do not match the record
};

struct Options {
  int port = 0;
  int packagePort = 0;
  std::string autoLogin;  // owner, moderator, player or locked; "" shows the page
  bool doorIpv6 = false;
  std::string updateVersion;  // offered by /api/launcher/client when set
  std::string updateFile;     // the program file it serves
  std::string updateStarter;  // the starter it serves, optional
  std::map<std::string, Fault> faults;  // by route path
};

class DevState {
 public:
  explicit DevState(Options opts);

  // Command-line options and the package host's address; fixed after start.
  const Options& options() const { return opts_; }
  std::string packageHost() const { return "http://127.0.0.1:" + std::to_string(packagePort_); }
  void setPackagePort(int port) { packagePort_ = port; }

  // The demo members, in a fixed order: owner, moderator, player, locked.
  std::vector<Member> members() const;
  std::optional<Member> memberById(const std::string& id) const;
  // Changes a member's rights (team tab); false when unknown.
  bool setPerms(const std::string& id, const std::vector<std::string>& perms);

  // Sign-in: a one-time code for a member, exchanged once for a token.
  std::string newCode(const std::string& memberId);
  std::optional<std::string> takeCode(const std::string& code);  // member id
  std::string newSession(const std::string& memberId);
  void endSession(const std::string& token);

  // The member behind the request's Bearer token, or, having answered
  // 401 "launcher.signed_out", nothing.
  std::optional<Member> signedIn(const httplib::Request& req, httplib::Response& res) const;
  // signedIn plus a right; answers 403 "launcher.denied" without it.
  std::optional<Member> withRight(const httplib::Request& req, httplib::Response& res, const std::string& right) const;
  // signedIn plus team membership.
  std::optional<Member> teamMember(const httplib::Request& req, httplib::Response& res) const;

  // The fault switched on for a route path (empty when none).
  Fault faultFor(const std::string& path) const;
  void setFault(const std::string& path, Fault f);
  void clearFaults();

 private:
  mutable std::mutex mu_;
  Options opts_;
  int packagePort_ = 0;
  std::vector<Member> members_;
  std::map<std::string, std::string> codes_;
  std::map<std::string, std::string> sessions_;
};

// Answers helpers: JSON with status 200, and error answers {"error": code}.
void sendJson(httplib::Response& res, const json& body, int status = 200);
void sendError(httplib::Response& res, int status, const std::string& code);
// The request's JSON body, or null when it is not JSON.
json bodyJson(const httplib::Request& req);
// Random lower-case hex of n bytes.
std::string randomHex(size_t bytes);
// Lower-case hex SHA-256.
std::string sha256Hex(const std::string& bytes);

}  // namespace twk::dev
