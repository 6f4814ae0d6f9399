#pragma once
// The launcher's top-level window on Windows, without its web view: the
// window with its icon, size and minimum size at the monitor's scaling, its
// message loop on the thread that made it, and a mailbox through which any
// thread hands that loop work. The WebView2 host fills it.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "platform/windows/win32.h"

namespace twk {

class Win32Frame {
 public:
  struct Options {
    std::string title;
    int width = 0;   // client area in device-independent pixels (96 per inch)
    int height = 0;
    int iconId = 0;  // icon resource of the program; none shows the system's
  };

  // Makes the window, hidden, centred on the primary monitor's work area at
  // that monitor's scaling. Calling thread becomes the window thread.
  static Result<std::unique_ptr<Win32Frame>> create(const Options& opts);
  ~Win32Frame();
  Win32Frame(const Win32Frame&) = delete;
  Win32Frame& operator=(const Win32Frame&) = delete;

  HWND hwnd() const { return hwnd_; }
  void show();
  // The client area cannot be made smaller than this (device-independent
  // pixels), at whatever scaling the window's monitor has.
  void setMinSize(int width, int height);

  // Any thread: job runs on the window thread, after every job posted before
  // it. Once the loop has ended or the window is gone, jobs are dropped.
  void post(std::function<void()> job);
  // Any thread: ends run().
  void quit();
  // Window thread: runs the loop until the window is closed or quit() is
  // called; then the mailbox closes.
  void run();
  // Window thread: runs the loop until done() answers true (true then), or
  // until the window closes or quit() is called (false). For work that must
  // finish before run(), like starting the web view.
  bool runUntil(const std::function<bool()>& done);

  // Window thread, set by the host: the client area changed size; the window
  // got the keyboard focus; the window is being destroyed.
  std::function<void()> onResize;
  std::function<void()> onFocus;
  std::function<void()> onDestroy;

 private:
  // What other threads reach: the jobs and the window they go to, which is
  // null once the window is gone or the loop has ended.
  struct Mailbox {
    std::mutex mu;
    HWND hwnd = nullptr;
    std::deque<std::function<void()>> jobs;
  };

  Win32Frame() = default;
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void runJobs();
  void closeMailbox();

  HWND hwnd_ = nullptr;
  int minWidth_ = 0;
  int minHeight_ = 0;
  bool quitSeen_ = false;
  std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
};

}  // namespace twk
