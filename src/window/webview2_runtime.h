#pragma once
// Finding the Microsoft Edge WebView2 runtime on this machine and starting
// an environment of it, without Microsoft's loader library in the package.
#include <filesystem>
#include <string>

#include "base/result.h"
#include "window/webview2_api.h"

namespace twk {

// Starts creating a WebView2 environment whose profile lives in
// userDataFolder; handler is called on this thread's message loop when it
// is ready or has failed. Fails at once, with the reason, when no runtime is
// installed or it cannot be loaded. Window thread (a single-threaded COM
// apartment).
Result<void> startWebView2(const std::filesystem::path& userDataFolder,
                           wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace twk
