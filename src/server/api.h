#pragma once
// The community server's call convention: address and token from the
// store, JSON in and out, error codes turned into the user's sentences, and
// the end of the session when the server no longer knows it.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "net/http_client.h"

namespace twk {

// "signed_out": the server no longer knows this session. Travels by kind
// inside the program; pageError hands it to the page as plain text.
Error errSignedOut();

// The error as the page gets it: the same text, no identity.
Error pageError(Error e);

// How apiWith treats a successful answer.
enum class Decode { none, json };

// One JSON call: method and path (with its query) on the server address,
// the token as Bearer when signed in, Content-Type application/json always,
// at most 8 MiB of the answer read. Only status 200 succeeds; with
// Decode::json the answer must be JSON and is given back as its text.
// "launcher.signed_out" clears the session and fails with errSignedOut().
Result<std::string> apiWith(const HttpClient& client, const std::string& method, const std::string& path,
                            const std::optional<nlohmann::json>& in, Decode out);

// GET on the server address + path with httpCli, "Bearer " and the token
// always sent, the answer streamed into sink whatever its status.
Result<HttpHead> apiGetRaw(const std::string& path, const HttpSink& sink);

// The "error" text of an error answer; "" when the body is not the server's
// JSON.
std::string errorCode(const std::string& body);

// The user's sentence for a server error code and HTTP status.
std::string errText(const std::string& code, long status);

// The standard English reason phrase of an HTTP status; "" for others.
std::string reasonPhrase(long status);

// The most that apiWith reads of an answer.
inline constexpr size_t apiMaxBody = 8u << 20;

}  // namespace twk
