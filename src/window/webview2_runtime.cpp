// Finding and starting the WebView2 runtime. Facts this file relies on:
//
// - Microsoft's loader, WebView2Loader.dll, exports
//   CreateCoreWebView2EnvironmentWithOptions(browserExecutableFolder,
//   userDataFolder, environmentOptions, handler) (WebView2 reference,
//   "Globals"). Where a copy lies beside the program it is used.
// - The Evergreen runtime registers itself with Edge Update under the client
//   id {F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}: Microsoft's guide "Distribute
//   your app and the WebView2 Runtime", section "Detect if a WebView2
//   Runtime is already installed", names the keys
//   HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\{id} (per
//   machine) and HKCU\Software\Microsoft\EdgeUpdate\Clients\{id} (per user),
//   with the version in "pv". Beside "pv" the key holds "location", the
//   runtime's Application folder, so the version's folder is location\pv;
//   the ClientState key of the same id names that folder in "EBWebView"
//   (both from public write-ups of the loader).
// - Inside the version's folder the runtime's client library is
//   EBWebView\x64\EmbeddedBrowserWebView.dll (x86 and arm64 beside it). The
//   loader starts the runtime through its export
//   CreateWebViewEnvironmentWithOptionsInternal(checkRunningInstance,
//   runtimeType, userDataFolder, environmentOptions, handler), with true and
//   0 (an installed runtime) for the first two (described in public
//   write-ups of the loader; used here only for these facts).
// - The oldest runtime that serves the interfaces of WebView2 1.0 is
//   86.0.616.0.
#include "window/webview2_runtime.h"

#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/registry.h"
#include "platform/windows/system_message.h"

namespace twk {

namespace {

constexpr wchar_t kClientId[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

using LoaderEntry = HRESULT(STDMETHODCALLTYPE*)(PCWSTR, PCWSTR, IUnknown*,
                                                wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using RuntimeEntry = HRESULT(STDMETHODCALLTYPE*)(BOOL, int, PCWSTR, IUnknown*,
                                                 wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// A value of the runtime's Edge Update keys, which are written in the
// 32-bit view of the registry; folders without a trailing separator.
std::optional<std::wstring> readText(HKEY root, const std::wstring& key, const wchar_t* name) {
  auto text = platform::win::registryText(root, key.c_str(), name, KEY_WOW64_32KEY);
  while (text && !text->empty() && text->back() == L'\\') text->pop_back();
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// "120.0.2210.91" as four numbers; nothing when the text is not a version.
std::optional<std::array<int, 4>> versionOf(const std::string& text) {
  std::array<int, 4> v{};
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < 4; ++i) {
    auto [next, ec] = std::from_chars(p, end, v[i]);
    if (ec != std::errc() || (i < 3 && (next == end || *next != '.'))) return std::nullopt;
    p = next + (i < 3 ? 1 : 0);
  }
  if (p != end) return std::nullopt;
  return v;
}

bool oldEnough(const std::array<int, 4>& v) { return v >= std::array<int, 4>{86, 0, 616, 0}; }

// The installed runtime's version folders, per machine before per user.
std::vector<std::filesystem::path> installedRuntimes() {
  std::vector<std::filesystem::path> found;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    auto clients = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + kClientId;
    auto location = readText(root, clients, L"location");
    auto pv = readText(root, clients, L"pv");
    if (location && pv) found.push_back(std::filesystem::path(*location) / *pv);
    auto state = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + kClientId;
    if (auto folder = readText(root, state, L"EBWebView")) found.emplace_back(*folder);
  }
  return found;
}

struct LibraryFreer {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

template <typename Fn>
Fn entryOf(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// A path as text for a message (the wide form is the system's own).
std::string textOf(const std::filesystem::path& p) { return narrow(p.wstring()); }

}  // namespace

Result<void> startWebView2(const std::filesystem::path& userDataFolder,
                           wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::wstring profile = userDataFolder.wstring();

  // Microsoft's loader beside the program, when a package brings one.
  auto loaderPath = platform::exePath().parent_path() / L"WebView2Loader.dll";
  if (UniqueLibrary loader{LoadLibraryExW(loaderPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)}) {
    if (auto create = entryOf<LoaderEntry>(loader.get(), "CreateCoreWebView2EnvironmentWithOptions")) {
      HRESULT hr = create(nullptr, profile.c_str(), nullptr, handler);
      if (FAILED(hr)) return fail("WebView2Loader.dll: " + platform::win::hresultMessage(hr));
      // The environment keeps the library in use for the program's life.
      (void)loader.release();
      return {};
    }
  }

  std::string tried;
  for (const auto& folder : installedRuntimes()) {
    auto version = versionOf(textOf(folder.filename()));
    if (!version || !oldEnough(*version)) {
      tried += "\n" + textOf(folder) + ": no runtime of version 86.0.616 or later";
      continue;
    }
    auto client = folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    // Its own folder first, so the runtime's libraries come from beside it.
    UniqueLibrary library{LoadLibraryExW(client.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)};
    if (!library) {
      tried += "\n" + textOf(client) + ": " + platform::win::systemMessage(GetLastError());
      continue;
    }
    auto create = entryOf<RuntimeEntry>(library.get(), "CreateWebViewEnvironmentWithOptionsInternal");
    if (!create) {
      tried += "\n" + textOf(client) + ": not a WebView2 runtime";
      continue;
    }
    HRESULT hr = create(TRUE, 0, profile.c_str(), nullptr, handler);
    if (FAILED(hr)) return fail("WebView2 " + textOf(folder.filename()) + ": " + platform::win::hresultMessage(hr));
    (void)library.release();
    return {};
  }
  return fail("no WebView2 runtime is installed" + tried);
}

}  // namespace twk
