/*
 * Turns epoch seconds into local time text, measures and trims strings, and prints notes; apart
 * from the mutex behind the notes, the functions share no state of their own.
 */
#include "clock_text.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace twk::dev {

namespace {

std::string fmtLocal(int64_t sec, const char* pattern) {
  std::time_t t = static_cast<std::time_t>(sec);
  std::tm tm{};
  // localtime_r fills the caller's own tm, so threads do not overwrite each other's result.
  localtime_r(&t, &tm);
  char buf[32];
  // strftime returns 0 if the text does not fit, which gives an empty string; the longer of the
  // two patterns needs 16 characters for a four-digit year.
  size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

}  // namespace

int64_t nowSec() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string fmtTime(int64_t sec) { return fmtLocal(sec, "%Y-%m-%d %H:%M"); }

std::string fmtDate(int64_t sec) { return fmtLocal(sec, "%d.%m.%Y"); }

size_t charCount(const std::string& s) {
  // Continuation bytes have the form 10xxxxxx and are skipped, so "ü" (C3 BC) counts once.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  auto a = s.find_first_not_of(blanks);
  // For empty or blank text, substr would throw on npos.
  if (a == std::string::npos) return "";
  auto b = s.find_last_not_of(blanks);
  return s.substr(a, b - a + 1);
}

std::string lowerAscii(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
  // UTF-8 text can be.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void demoNote(const std::string& line) {
  // Handlers run on several threads; one line must not be torn by another.
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace twk::dev
