#pragma once
// The process's own memory as Linux reports it, for the benchmarks that
// print peak memory beside their times.
#include <fstream>
#include <string>

// A field of /proc/self/status in KiB (VmRSS: now, VmHWM: the peak).
inline long statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return 0;
}

// Starts a new peak at the present size (Linux: "5" to clear_refs).
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
