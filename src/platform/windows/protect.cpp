// Data protection bound to the Windows user: DPAPI. The blob is what
// CryptProtectData answers, with no description, no extra entropy and no
// prompt; only the same user account can turn it back, and a damaged blob
// fails its check.
#include "platform/windows/win32.h"

#include <dpapi.h>

#include "platform/platform.h"
#include "platform/windows/handles.h"
#include "platform/windows/system_message.h"

namespace twk::platform {

namespace {

// The calls do not write to their input; an empty one still gets a valid
// pointer.
DATA_BLOB inputBlob(std::string_view bytes) {
  static BYTE none = 0;
  return {static_cast<DWORD>(bytes.size()),
          bytes.empty() ? &none : reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The output's bytes, its system buffer freed; or the system's error.
Result<std::string> outputOf(BOOL ok, const DATA_BLOB& out) {
  if (!ok) return fail(win::systemMessage(GetLastError()));
  win::LocalBuffer<BYTE> owned(out.pbData);
  return std::string(reinterpret_cast<const char*>(owned.get()), out.cbData);
}

// No prompt may ever appear: the launcher protects and unprotects on its
// tasks and at start-up, with no user waiting for a dialog.
constexpr DWORD flags = CRYPTPROTECT_UI_FORBIDDEN;

}  // namespace

Result<std::string> protect(std::string_view plain) {
  if (plain.size() > MAXDWORD) return fail(win::systemMessage(ERROR_INVALID_PARAMETER));
  DATA_BLOB in = inputBlob(plain), out{};
  return outputOf(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, flags, &out), out);
}

Result<std::string> unprotect(std::string_view blob) {
  if (blob.size() > MAXDWORD) return fail(win::systemMessage(ERROR_INVALID_PARAMETER));
  DATA_BLOB in = inputBlob(blob), out{};
  return outputOf(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, flags, &out), out);
}

}  // namespace twk::platform
