#pragma once
// The calling thread's stack as text, for the crash log: what each system
// offers without debug information (stack_text_posix.cpp,
// stack_text_windows.cpp).
#include <string>

namespace twk {

// One frame a line, the innermost first, lines joined by "\r\n" as the crash
// log writes them; empty when the system gives nothing. Any thread.
std::string stackText();

}  // namespace twk
