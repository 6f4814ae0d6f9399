// The launcher's top-level window on Windows: see win32_frame.h.
#include "window/win32_frame.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "platform/windows/system_message.h"

namespace twk {

namespace {

constexpr wchar_t kClassName[] = L"TidewickWindow";
// Posted to the window when its mailbox got work.
constexpr UINT kJobsWaiting = WM_APP + 1;

// The per-monitor scaling calls came with Windows 10 (1607); they are looked
// up so that an older system, or one that lacks them, still gets a window at
// the system's scaling.
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename Fn>
Fn user32Call(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

// Pixels per inch of the window's monitor; of the whole system when no
// window is given or the system cannot tell per window.
UINT dpiOf(HWND hwnd) {
  if (hwnd) {
    if (auto fn = user32Call<DpiForWindowFn>("GetDpiForWindow")) {
      if (UINT dpi = fn(hwnd)) return dpi;
    }
  }
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int scaled(int dip, UINT dpi) { return MulDiv(dip, static_cast<int>(dpi), 96); }

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

// The outer size of a window whose client area is width x height pixels.
SIZE outerSize(int width, int height, UINT dpi) {
  RECT r{0, 0, width, height};
  if (auto fn = user32Call<AdjustForDpiFn>("AdjustWindowRectExForDpi")) {
    fn(&r, kStyle, FALSE, kExStyle, dpi);
  } else {
    AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  }
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

Result<std::unique_ptr<Win32Frame>> Win32Frame::create(const Options& opts) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = CS_HREDRAW | CS_VREDRAW;
  cls.lpfnWndProc = &Win32Frame::windowProc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = kClassName;
  if (opts.iconId) {
    auto icon = [&](int size) {
      return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(opts.iconId), IMAGE_ICON, size, size, 0));
    };
    cls.hIcon = icon(GetSystemMetrics(SM_CXICON));
    cls.hIconSm = icon(GetSystemMetrics(SM_CXSMICON));
  }
  // A second window in the same process finds the class registered.
  if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("cannot register the window class: " + platform::win::systemMessage(GetLastError()));
  }

  // Sized for the primary monitor, where the window opens; a monitor with
  // another scaling resizes it when it moves there (WM_DPICHANGED).
  UINT dpi = dpiOf(nullptr);
  SIZE outer = outerSize(scaled(opts.width, dpi), scaled(opts.height, dpi), dpi);
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int x = work.left + ((work.right - work.left) - outer.cx) / 2;
  int y = work.top + ((work.bottom - work.top) - outer.cy) / 2;

  std::unique_ptr<Win32Frame> frame(new Win32Frame());
  std::wstring title = widen(opts.title);
  HWND hwnd = CreateWindowExW(kExStyle, kClassName, title.c_str(), kStyle, std::max(x, static_cast<int>(work.left)),
                              std::max(y, static_cast<int>(work.top)), outer.cx, outer.cy, nullptr, nullptr, instance,
                              frame.get());
  if (!hwnd) return fail("cannot create the window: " + platform::win::systemMessage(GetLastError()));
  return frame;
}

Win32Frame::~Win32Frame() {
  closeMailbox();
  if (hwnd_) {
    // The window must not call back into a frame that is going.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void Win32Frame::show() {
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  SetForegroundWindow(hwnd_);
}

void Win32Frame::setMinSize(int width, int height) {
  minWidth_ = width;
  minHeight_ = height;
  // Applied to the window as it is now, too.
  RECT r;
  GetWindowRect(hwnd_, &r);
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Frame::post(std::function<void()> job) {
  std::lock_guard lock(mailbox_->mu);
  if (!mailbox_->hwnd) return;
  bool wake = mailbox_->jobs.empty();
  mailbox_->jobs.push_back(std::move(job));
  // One message wakes the loop for every job queued until it runs them.
  if (wake) PostMessageW(mailbox_->hwnd, kJobsWaiting, 0, 0);
}

void Win32Frame::quit() {
  post([this] {
    quitSeen_ = true;
    PostQuitMessage(0);
  });
}

void Win32Frame::run() {
  MSG msg;
  while (!quitSeen_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  quitSeen_ = true;
  // From here on no job runs: what is still queued, and what comes later,
  // is dropped.
  closeMailbox();
}

bool Win32Frame::runUntil(const std::function<bool()>& done) {
  MSG msg;
  while (!done()) {
    if (quitSeen_ || GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      quitSeen_ = true;
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void Win32Frame::runJobs() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(mailbox_->mu);
    jobs.swap(mailbox_->jobs);
  }
  for (auto& job : jobs) {
    // A job may end the loop; the ones behind it are dropped with the rest.
    if (quitSeen_) break;
    job();
  }
}

void Win32Frame::closeMailbox() {
  std::lock_guard lock(mailbox_->mu);
  mailbox_->hwnd = nullptr;
  mailbox_->jobs.clear();
}

LRESULT CALLBACK Win32Frame::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* frame = static_cast<Win32Frame*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    frame->hwnd_ = hwnd;
    {
      std::lock_guard lock(frame->mailbox_->mu);
      frame->mailbox_->hwnd = hwnd;
    }
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
  }
  auto* frame = reinterpret_cast<Win32Frame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return frame ? frame->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Frame::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kJobsWaiting:
      runJobs();
      return 0;
    case WM_GETMINMAXINFO:
      if (minWidth_ > 0 && minHeight_ > 0) {
        UINT dpi = dpiOf(hwnd_);
        SIZE min = outerSize(scaled(minWidth_, dpi), scaled(minHeight_, dpi), dpi);
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMinTrackSize.x = min.cx;
        info->ptMinTrackSize.y = min.cy;
      }
      return 0;
    case WM_DPICHANGED: {
      // The system suggests the window's rectangle at the new scaling.
      auto* r = reinterpret_cast<RECT*>(lp);
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (onResize) onResize();
      return 0;
    case WM_SETFOCUS:
      if (onFocus) onFocus();
      return 0;
    case WM_DESTROY:
      if (onDestroy) onDestroy();
      closeMailbox();
      // Messages that still come to the window while it goes reach no
      // frame; the loop ends.
      SetWindowLongPtrW(std::exchange(hwnd_, nullptr), GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

}  // namespace twk
