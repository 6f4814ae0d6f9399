#pragma once
// Fetching one package of a Valheim profile: from a Thunderstore package
// host with progress and a size test, or from the community server with a
// SHA-256 test.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/result.h"
#include "net/http_client.h"

namespace twk {

// Receives the number of bytes received so far.
using PkgProgress = std::function<void(int64_t)>;

// GET url (no token, user agent "Tidewick/<version>") streamed into dst in
// 256 KiB chunks, progress at most every 150 ms and once at the end. With
// size > 0 a body of another length is deleted and refused. An interrupted
// transfer leaves its partial file. Redirects are followed (at most ten)
// only to addresses pkgURLOK accepts. Runs on the caller's task.
Result<void> downloadURL(const std::string& url, const std::filesystem::path& dst, int64_t size,
                         const PkgProgress& progress, const HttpClient& client = dlCli());

// GET server + path with the session's token, at most 8 MiB read; written to
// dst (0600) only when its SHA-256 equals sha exactly.
Result<void> downloadTW(const std::string& path, const std::filesystem::path& dst, const std::string& sha);

}  // namespace twk
