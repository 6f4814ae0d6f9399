#pragma once
// Small helpers shared by the news and shop modules: the clock, the two
// time formats the page shows, and text rules counted in characters.
#include <cstdint>
#include <string>

namespace twk::dev {

// Seconds since the epoch, from the system clock.
int64_t nowSec();
// "YYYY-MM-DD HH:MM" in local time: bookings, orders, review and data times.
std::string fmtTime(int64_t sec);
// "DD.MM.YYYY" in local time: the display date of news items.
std::string fmtDate(int64_t sec);

// Characters (code points) of a UTF-8 text; limits count these, not bytes,
// so that a title full of umlauts gets the same 120 characters as any other.
size_t charCount(const std::string& s);
// The text without blanks, tabs and line breaks at both ends.
std::string trimmed(const std::string& s);
// Lower case for ASCII letters; names are compared this way.
std::string lowerAscii(std::string s);

// Prints one line for the person running the demo (codes sent "into the
// game", refusals the shop's manager would see) and flushes at once.
void demoNote(const std::string& line);

}  // namespace twk::dev
