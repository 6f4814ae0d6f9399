#pragma once
// The launcher window with its web view. The window, its loop and every
// script evaluation live on the main thread; eval and terminate may be
// called from any thread and post their work there.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace twk {

struct WindowOptions {
  std::string title;
  int width = 0;
  int height = 0;
  std::filesystem::path dataDir;  // the web view's own profile and cache
  bool automation = false;        // let WebDriver drive this window
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Creates and shows the window. Main thread. Fails when no display or web
  // view can be had.
  static Result<std::unique_ptr<WindowHost>> create(const WindowOptions& opts);
  // The address the program's page is loaded under: an origin of the
  // program's own, the same at every start, so the page's local storage
  // lasts from one start to the next.
  static const char* pageAddress();

  // The user cannot make the window smaller than this.
  virtual void setMinSize(int width, int height) = 0;
  // Defines window[name] in every page before its own scripts run; a call
  // hands fn (on the window thread) its arguments as one JSON array text.
  virtual void bind(const std::string& name, std::function<void(const std::string& args)> fn) = 0;
  // Loads the text as the document, with baseUri as its address.
  virtual void loadHtml(const std::string& html, const std::string& baseUri) = 0;
  // Runs the window's loop until the window closes or terminate is called.
  virtual void run() = 0;
  // Evaluates script text in the page, in the order of the calls. Once the
  // loop has ended (or the window is gone) nothing more is evaluated; a
  // call may still come then and is dropped.
  virtual void eval(std::string script) = 0;
  // Ends the loop.
  virtual void terminate() = 0;
};

}  // namespace twk
