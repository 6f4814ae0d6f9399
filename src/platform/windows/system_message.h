#pragma once
// The system's own text for an error code, in the user's language.
#include "platform/windows/win32.h"

#include <string>

namespace twk::platform::win {

// FormatMessage's text for code as UTF-8 without the trailing line break;
// "error <code>" when the system has none.
std::string systemMessage(DWORD code);

// The same for the result of a COM call.
inline std::string hresultMessage(HRESULT hr) { return systemMessage(static_cast<DWORD>(hr)); }

}  // namespace twk::platform::win
