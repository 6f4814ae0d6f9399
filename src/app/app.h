#pragma once
// The application object: the page's way out (send, quit) and the
// operations of the call table.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/rpc.h"
#include "base/result.h"

namespace twk {

struct App {
  // Calls a page function with JSON texts as its arguments. Any thread; the
  // call is evaluated on the window thread, nothing waits for it.
  std::function<void(const std::string& fn, const std::vector<std::string>& args)> send;
  // Asks the window to close. Does nothing until the window exists.
  std::function<void()> quit;

  // goState: server, signedIn, lang, version and settings.
  nlohmann::json state() const;
  // goOpen: opens a whitelisted link with the system.
  Result<void> open(const std::string& url) const;
};

// The page call text: fn(a,b,...) with the JSON texts as they are.
std::string callText(const std::string& fn, const std::vector<std::string>& args);

// Loads the server address and session, cleans up what earlier updates
// left (old executables, old version folders), then creates the App with send
// bound to evaluate, which runs script text in the page (on the window
// thread), and a quit that does nothing yet.
std::unique_ptr<App> newApp(std::function<void(std::string)> evaluate);

// The call table in its fixed order.
std::vector<binding> callTable(App& app);

}  // namespace twk
