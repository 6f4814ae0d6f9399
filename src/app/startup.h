#pragma once
#include <functional>
#include <string>
#include <vector>

namespace twk {

// The whole start-up and the window's loop, for the program's arguments
// (without the program name). onFirstCall, when set, runs on the window
// thread as the page's first call arrives (used by the start-up benchmark).
// Answers the process's exit code, always 0.
int runLauncher(const std::vector<std::string>& args, std::function<void()> onFirstCall = {});

}  // namespace twk
