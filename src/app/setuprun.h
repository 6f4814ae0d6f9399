#pragma once
#include <string>
#include <vector>

namespace twk {

// Setup mode for the installer: with "--setup" first, reads option/value
// pairs ("--lang de|en", "--from <file>" with the server address marker),
// stores what they say and answers true, so the program ends without a
// window. Every error is silent. Answers false for any other command line.
bool setupRun(const std::vector<std::string>& args);

}  // namespace twk
