#pragma once
// Windows hands a program one command line, not an argument vector; the
// program splits it again (CommandLineToArgvW and the C runtime follow the
// same rules). These functions write a vector so that it splits back into
// exactly the same strings.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace twk::platform::win {

// One argument after the program name: as it is when it is not empty and
// holds no blank, tab, line break or double quote; otherwise in double
// quotes, with a quote written as \" and the backslashes directly before a
// quote or before the closing quote doubled (elsewhere backslashes are
// plain characters and stay single).
std::wstring quoteArgument(std::wstring_view arg);

// The whole command line for argv (argv[0] the program). The program name is
// read by other rules: up to the next quote when it starts with one, else up
// to the first blank, with no backslash escapes. So it is quoted when it
// holds a blank or tab, and a name with a double quote (which no Windows
// file name has) or an empty vector is refused. An argument with a NUL is
// refused too: the command line would end there.
Result<std::wstring> commandLine(const std::vector<std::wstring>& argv);

}  // namespace twk::platform::win
