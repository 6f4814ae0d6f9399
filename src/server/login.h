#pragma once
// Browser sign-in through a one-shot loopback callback, sign-out and the
// member record.
#include <chrono>
#include <string>

#include "base/result.h"

namespace twk {

// goLogin: opens the server's sign-in page in the browser and waits, up to
// deadline, for the browser to come back to 127.0.0.1 with a code; then
// exchanges it for a session. Answers the member record as JSON text. A
// newer sign-in or loginAbort ends the wait with "Sign-in cancelled".
Result<std::string> login(std::chrono::milliseconds deadline = std::chrono::minutes(5));

// goLoginAbort: ends the waiting sign-in, if any.
void loginAbort();

// goLogout: tells the server (outcome ignored) and ends the session here.
Result<void> logout();

// goMe: the signed-in member as the server sends it.
Result<std::string> me();

// The page the browser shows after coming back.
std::string donePage(bool ok);

// 16 random bytes as 32 lower-case hex digits.
std::string randomState();

}  // namespace twk
