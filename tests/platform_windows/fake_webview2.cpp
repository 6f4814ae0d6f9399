// A stand-in for the WebView2 runtime's client library, for the runtime
// search: it records how it was started in the file TWK_FAKE_WEBVIEW2_LOG
// names (the profile folder; the two leading arguments and whether options
// came; the library's own path: a line each, UTF-8) and answers the
// environment's handler with a failure of its own, so the host stops there.
// It calls the system alone, no C library.
#include <windows.h>

// What the handler's table holds in its first four slots. Declared outside
// an anonymous namespace: there, the compiler would see that nothing in
// this file implements it and take the call through it for unreachable.
struct EnvironmentDone : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, IUnknown* environment) = 0;
};

namespace {

void put(HANDLE file, const wchar_t* text) {
  char buf[4 * MAX_PATH];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, nullptr, nullptr);
  DWORD written = 0;
  if (n > 1) WriteFile(file, buf, static_cast<DWORD>(n - 1), &written, nullptr);
  WriteFile(file, "\n", 1, &written, nullptr);
}

}  // namespace

// The failure the host must pass on: "the device is not ready".
constexpr HRESULT kFakeFailure = HRESULT_FROM_WIN32(ERROR_NOT_READY);

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* options, EnvironmentDone* handler) {
  wchar_t log[MAX_PATH];
  if (GetEnvironmentVariableW(L"TWK_FAKE_WEBVIEW2_LOG", log, MAX_PATH)) {
    HANDLE file = CreateFileW(log, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      put(file, userDataFolder ? userDataFolder : L"-");
      wchar_t args[] = L"? ? no-options";
      args[0] = checkRunningInstance ? L'1' : L'0';
      args[2] = static_cast<wchar_t>(L'0' + runtimeType);
      put(file, options ? L"? ? options" : args);
      wchar_t self[MAX_PATH] = L"";
      HMODULE module = nullptr;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&put), &module);
      GetModuleFileNameW(module, self, MAX_PATH);
      put(file, self);
      CloseHandle(file);
    }
  }
  if (handler) handler->Invoke(kFakeFailure, nullptr);
  return S_OK;
}
