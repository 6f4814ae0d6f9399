#pragma once
// A program that records each start of it, on both systems, for the tests
// of the starter and of the restart after an update: on Windows a copy of
// the stand-in program (tests/support/windows_stand_in.cpp, TWK_STAND_IN_BIN),
// on Linux a shell script. Each start appends one line of JSON to
// "<program>.log" beside it: the working folder, the arguments, the size of
// its own file and the moment it started.
//
// Header only: TWK_STAND_IN_BIN is a definition of the test program alone.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "support/env.h"

namespace twk::test {

// One start as the program recorded it.
struct ProgramStart {
  std::string cwd;             // the working folder, in UTF-8
  size_t args = 0;             // arguments after the program's name
  long long size = 0;          // the size of the file that ran
  std::chrono::system_clock::time_point started;
};

// The bytes of a recording program. A tag makes copies differ: on Windows
// it goes behind the program's image, where the loader does not look; on
// Linux into a comment.
inline std::string recordingProgram(const std::string& tag = "") {
#ifdef _WIN32
  return contentOf(pathFromUtf8(TWK_STAND_IN_BIN)) + tag;
#else
  return "#!/bin/sh\n"
         "printf '{\"cwd\":\"%s\",\"args\":%d,\"size\":%d,\"started\":%s}\\n' \"$PWD\" \"$#\" "
         "\"$(wc -c < \"$0\")\" \"$(date +%s%3N)\" >> \"$0.log\"\n"
         "# " + tag + "\n";
#endif
}

// Writes a recording program at path, executable, making its folders.
inline void placeRecordingProgram(const std::filesystem::path& path, const std::string& tag = "") {
  writeText(path, recordingProgram(tag));
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// The JSON objects of a file of one per line; a line still being written
// (no whole object yet) is left out.
inline std::vector<nlohmann::json> jsonLinesIn(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object()) out.push_back(std::move(j));
  }
  return out;
}

// The starts that the program at path recorded, in order.
inline std::vector<ProgramStart> startsOf(const std::filesystem::path& path) {
  std::vector<ProgramStart> out;
  for (const auto& j : jsonLinesIn(std::filesystem::path(path) += ".log")) {
    ProgramStart s;
    s.cwd = j.value("cwd", "");
    // The stand-in lists the arguments, the script counts them.
    const nlohmann::json args = j.value("args", nlohmann::json());
    s.args = args.is_array() ? args.size() : args.is_number_unsigned() ? args.get<size_t>() : 0;
    s.size = j.value("size", -1LL);
    s.started = std::chrono::system_clock::time_point(std::chrono::milliseconds(j.value("started", 0LL)));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace twk::test
