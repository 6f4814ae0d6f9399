// The computer's host name, as the sign-in names the device to the server.
#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace twk::platform {

// The DNS host name of this computer (not the cluster's or the domain's),
// which is what other programs call the computer's host name.
std::string hostName() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  if (size == 0) return "";
  std::wstring name(size, L'\0');
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) return "";
  name.resize(size);
  return narrow(name);
}

}  // namespace twk::platform
