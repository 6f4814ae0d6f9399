#pragma once
// The community server's address and the session token, kept in memory
// under confMu and on disk as data/server.json and data/session.bin.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace twk {

// Fills address and token from disk and, without a stored address, from the
// marker at the end of the program file. Start-up; never fails visibly.
void loadConf();

// The address in the marker "#TWKCONF#{...}#END#" at the end of the file
// (only NUL bytes may follow); "" when there is none or it is not valid.
std::string tailServer(const std::filesystem::path& file);

// Accepts https addresses, and http only to private hosts. The error is
// the user's message.
Result<void> validServer(const std::string& address);

// Loopback and private-network host names, as written (no look-up).
bool privateHost(const std::string& host);

// goServerSet: trims blanks and trailing slashes, validates, stores. An
// address other than the current one ends the session (in memory and
// session.bin), since its token was given by the other server; the same
// address again keeps it.
Result<void> setServer(const std::string& address);

// The current address; "" when none is set.
std::string server();

// Stores a token (protected on disk) or, with "", ends the session and
// deletes session.bin.
Result<void> setToken(const std::string& token);

// The current token; "" when signed out. A secret: never logged or shown.
std::string currentToken();

}  // namespace twk
