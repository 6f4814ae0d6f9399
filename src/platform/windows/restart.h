#pragma once
// The command line of the restart after an update.
#include <filesystem>
#include <string>

namespace twk::platform::win {

// cmd.exe waits about three seconds (four echo requests to the loopback
// address, one second apart, their output discarded) and then lets its
// `start` run exe without arguments, detached; the empty title "" keeps
// `start` from taking the quoted path for the window's title.
std::wstring restartCommandLine(const std::filesystem::path& exe);

}  // namespace twk::platform::win
