#pragma once
// Owners of the Windows handles this layer opens: a kernel object, a
// registry key and a buffer the system allocated with LocalAlloc. Each
// releases its handle when it goes.
#include "platform/windows/win32.h"

#include <memory>
#include <type_traits>

namespace twk::platform::win {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Calls that fail answer INVALID_HANDLE_VALUE or null, depending on the
// call; both become an empty owner.
inline UniqueHandle ownHandle(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

struct KeyCloser {
  void operator()(HKEY k) const { RegCloseKey(k); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};
template <typename T>
using LocalBuffer = std::unique_ptr<T, LocalFreer>;

}  // namespace twk::platform::win
