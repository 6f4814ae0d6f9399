#include "platform/windows/command_line.h"

namespace twk::platform::win {

std::wstring quoteArgument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only in front of a quote: there each one
    // is doubled and the quote gets one more to make it a plain character.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Before the closing quote they would escape it, so they are doubled too.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

Result<std::wstring> commandLine(const std::vector<std::wstring>& argv) {
  if (argv.empty() || argv[0].empty() || argv[0].find(L'"') != std::wstring::npos) {
    return fail("invalid program name");
  }
  for (const auto& arg : argv) {
    if (arg.find(L'\0') != std::wstring::npos) return fail("invalid argument");
  }
  const std::wstring& program = argv[0];
  std::wstring line = program.find_first_of(L" \t") == std::wstring::npos ? program : L"\"" + program + L"\"";
  for (size_t i = 1; i < argv.size(); ++i) line += L" " + quoteArgument(argv[i]);
  return line;
}

}  // namespace twk::platform::win
