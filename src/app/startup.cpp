// Start-up: data root, settings, setup mode, the data folder, the App, the
// window with the bridge and the page, and the window's loop.
#include "app/startup.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "app/app.h"
#include "app/page.h"
#include "app/root.h"
#include "app/rpc.h"
#include "app/setuprun.h"
#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/version.h"
#include "platform/platform.h"
#include "window/window_host.h"

namespace twk {

namespace {

// The window as tasks reach it: set while it exists, empty before and after.
struct WindowLink {
  std::mutex mu;
  WindowHost* window = nullptr;
};

}  // namespace

int runLauncher(const std::vector<std::string>& args, std::function<void()> onFirstCall) {
  setBaseDir(rootFor(platform::exePath()));
  loadSettings();
  if (setupRun(args)) return 0;

  auto webview = dataDir() / "webview";
  if (auto r = makeDirs(webview, dataDirMode); !r) {
    platform::messageBox("Tidewick", L("Neben der EXE kann nicht geschrieben werden (Ordner „data“):",
                                       "Cannot write next to the EXE (folder “data”):") +
                                         "\r\n\r\n" + r.error().text);
    return 0;
  }

  // send reaches the window while it exists; no call can arrive before the
  // page is loaded, which happens after the window is set below. Tasks keep
  // the link and may still send after the loop has ended.
  auto link = std::make_shared<WindowLink>();
  auto app = newApp([link](std::string script) {
    std::lock_guard lock(link->mu);
    if (link->window) link->window->eval(std::move(script));
  });

  auto created = WindowHost::create({.title = std::string("Tidewick ") + appVersion(),
                                     .width = 1320,
                                     .height = 860,
                                     .dataDir = webview,
                                     .automation = platform::envVar("TWK_TEST_AUTOMATION") == "1"});
  if (!created) {
    platform::messageBox("Tidewick", L("WebView2 konnte nicht gestartet werden (Microsoft Edge WebView2 Runtime fehlt?).",
                                       "WebView2 could not be started (Microsoft Edge WebView2 Runtime missing?)."));
    return 0;
  }
  WindowHost* window = created->get();
  window->setMinSize(900, 600);
  {
    std::lock_guard lock(link->mu);
    link->window = window;
  }
  app->quit = [link] {
    std::lock_guard lock(link->mu);
    if (link->window) link->window->terminate();
  };

  auto dispatcher = std::make_unique<Dispatcher>(*app, callTable(*app));
  window->bind("__goCall", [d = dispatcher.get(), &onFirstCall](const std::string& request) {
    if (onFirstCall) std::exchange(onFirstCall, nullptr)();
    d->call(request);
  });
  window->loadHtml(withBridge(page(), rpcShim(dispatcher->names(), "window.__goCall")), WindowHost::pageAddress());
  window->run();

  // Calls still running (downloads, a waiting sign-in) hold the App and the
  // call table until the process ends, which does not wait for them: both
  // are left in place. The window is cut off from them before it goes.
  {
    std::lock_guard lock(link->mu);
    link->window = nullptr;
  }
  (void)app.release();
  (void)dispatcher.release();
  return 0;
}

}  // namespace twk
