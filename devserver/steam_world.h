#pragma once
#include <string>
#include <vector>

namespace twk::dev {

// "world <folder> [--server URL]": makes the fake Steam world and prints the
// environment to use. Answers the exit code.
int steamWorldMain(const std::vector<std::string>& args);

}  // namespace twk::dev
