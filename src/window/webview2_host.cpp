// The window host on Windows: a Win32 window with a Microsoft Edge WebView2
// view filling it.
//
// The page is not handed over as a string (that gives it no origin, so its
// local storage would throw, and the string is limited to 2 MB): the view
// navigates to one fixed address of the program's own, and the
// resource-request hook answers that address with the page from memory.
// Nothing else is served, no local server listens, nothing is written to
// disk. The address lies under the reserved top-level name ".invalid",
// which no network ever answers.
#include <shlwapi.h>

#include <map>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "platform/windows/system_message.h"
#include "window/com.h"
#include "window/webview2_api.h"
#include "window/webview2_runtime.h"
#include "window/win32_frame.h"
#include "window/window_host.h"

namespace twk {

namespace {

constexpr char kPageAddress[] = "https://tidewick.invalid/";
// The window icon in the program's resources.
constexpr int kIconId = 2;

// The single-threaded apartment of the window thread, for as long as the
// host lives.
struct ComApartment {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComApartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

// The keys with which the browser inside the view would act on its own:
// reload the page (F5 with any modifier, Ctrl+R, Ctrl+Shift+R, the
// keyboard's refresh key), which starts it anew while the old page's calls
// still run; go through its history (Alt+Left, Alt+Right, Alt+Home, the
// keyboard's back, forward and home keys); open its own find, print, save
// and source views (Ctrl+F, F3, Ctrl+G, Ctrl+P, Ctrl+S, Ctrl+U). The view is
// told they are handled, so neither the browser nor the page acts on them.
// The view asks only about keys pressed with Ctrl or Alt and keys that type
// no character; all others of those reach the page as before: the arrows,
// Home and End, Escape, the editing keys with Ctrl (C, V, X, A, Z) and
// whatever AltGr types, which Windows reports as Ctrl and Alt together and
// which is so never taken for Ctrl alone. Zoom and the developer tools are
// switched off in the view's settings instead.
bool browserKey(UINT key, bool ctrl, bool alt) {
  if (key == VK_F5 || key == VK_F3) return true;
  if (key >= VK_BROWSER_BACK && key <= VK_BROWSER_HOME) return true;
  if (alt && !ctrl) return key == VK_LEFT || key == VK_RIGHT || key == VK_HOME;
  if (ctrl && !alt) return key == 'R' || key == 'F' || key == 'G' || key == 'P' || key == 'S' || key == 'U';
  return false;
}

class WebView2Host final : public WindowHost {
 public:
  ~WebView2Host() override {
    closeView();
    environment_.reset();
    frame_.reset();
  }

  Result<void> init(const WindowOptions& opts) {
    if (FAILED(com_.hr) && com_.hr != RPC_E_CHANGED_MODE) {
      return fail("COM: " + platform::win::hresultMessage(com_.hr));
    }
    auto frame = Win32Frame::create({.title = opts.title, .width = opts.width, .height = opts.height, .iconId = kIconId});
    if (!frame) return tl::unexpected(frame.error());
    frame_ = std::move(*frame);
    frame_->onResize = [this] { fitView(); };
    frame_->onFocus = [this] {
      // The view keeps the keyboard focus while the window has it.
      if (controller_) controller_->MoveFocus(wv2::kMoveFocusProgrammatic);
    };
    // The view goes before the window it lives in.
    frame_->onDestroy = [this] { closeView(); };

    // Both steps complete on this thread's loop; the window waits hidden
    // until the view is in it, or the start failed.
    auto env = std::make_shared<Outcome<wv2::ICoreWebView2Environment>>();
    auto envDone = completion<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        wv2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, env);
    if (auto r = startWebView2(opts.dataDir, envDone.get()); !r) return r;
    auto madeEnv = await(env);
    if (!madeEnv) return tl::unexpected(madeEnv.error());
    environment_ = std::move(*madeEnv);

    auto view = std::make_shared<Outcome<wv2::ICoreWebView2Controller>>();
    auto viewDone = completion<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        wv2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, view);
    if (HRESULT hr = environment_->CreateCoreWebView2Controller(frame_->hwnd(), viewDone.get()); FAILED(hr)) {
      return fail("WebView2: " + platform::win::hresultMessage(hr));
    }
    auto madeView = await(view);
    if (!madeView) return tl::unexpected(madeView.error());
    controller_ = std::move(*madeView);
    if (HRESULT hr = controller_->get_CoreWebView2(view_.put()); FAILED(hr) || !view_) {
      return fail("WebView2: " + platform::win::hresultMessage(hr));
    }

    if (auto r = configure(); !r) return r;
    fitView();
    controller_->put_IsVisible(TRUE);
    frame_->show();
    return {};
  }

  void setMinSize(int width, int height) override { frame_->setMinSize(width, height); }

  void bind(const std::string& name, std::function<void(const std::string&)> fn) override {
    bindings_[name] = std::move(fn);
    // Each call reaches the host as one message: the name, a line feed, and
    // the arguments as a JSON array.
    std::string script = "window[" + quoted(name) + "]=function(){window.chrome.webview.postMessage(" + quoted(name) +
                         "+\"\\n\"+JSON.stringify(Array.prototype.slice.call(arguments)));return Promise.resolve();};";
    view_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);
  }

  void loadHtml(const std::string& html, const std::string& baseUri) override {
    page_ = html;
    address_ = widen(baseUri);
    view_->AddWebResourceRequestedFilter((address_ + L"*").c_str(), wv2::kResourceContextAll);
    view_->Navigate(address_.c_str());
  }

  void run() override { frame_->run(); }

  void eval(std::string script) override {
    frame_->post([this, script = std::move(script)] {
      if (view_) view_->ExecuteScript(widen(script).c_str(), nullptr);
    });
  }

  void terminate() override { frame_->quit(); }

 private:
  static std::string quoted(const std::string& s) { return "\"" + s + "\""; }

  Result<void> configure() {
    ComPtr<wv2::ICoreWebView2Settings> settings;
    if (HRESULT hr = view_->get_Settings(settings.put()); FAILED(hr) || !settings) {
      return fail("WebView2: " + platform::win::hresultMessage(hr));
    }
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    // The browser's own menu offers back, forward, reload, save, print and
    // the like, none of which belongs in the launcher; the fields' editing
    // keeps its keys (Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+A).
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    // The page has a text size of its own (a setting, applied in its style
    // sheet); the browser's zoom beside it (Ctrl with plus, minus, 0 or the
    // wheel) would scale the page's layout with no setting that shows it.
    settings->put_IsZoomControlEnabled(FALSE);
    listen<wv2::ICoreWebView2AcceleratorKeyPressedEventHandler, wv2::ICoreWebView2AcceleratorKeyPressedEventArgs>(
        controller_.get(), &wv2::ICoreWebView2Controller::add_AcceleratorKeyPressed,
        wv2::IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
        [](wv2::ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
          int kind = -1;
          UINT key = 0;
          if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return;
          if (kind != wv2::kKeyDown && kind != wv2::kSystemKeyDown) return;
          // The event carries no modifiers: they are this thread's keyboard
          // state, as Microsoft's definition of the event says.
          bool alt = kind == wv2::kSystemKeyDown || GetKeyState(VK_MENU) < 0;
          if (browserKey(key, GetKeyState(VK_CONTROL) < 0, alt)) args->put_Handled(TRUE);
        });

    // The bound functions belong to our document alone: the view never
    // navigates away from it nor opens other windows, so no outside page can
    // reach the program's calls. Links leave through the program's opener.
    listen<wv2::ICoreWebView2NavigationStartingEventHandler, wv2::ICoreWebView2NavigationStartingEventArgs>(
        view_.get(), &wv2::ICoreWebView2::add_NavigationStarting, wv2::IID_ICoreWebView2NavigationStartingEventHandler,
        [this](wv2::ICoreWebView2NavigationStartingEventArgs* args) {
          CoTaskText uri;
          if (FAILED(args->get_Uri(uri.put())) || uri.wide() != address_) args->put_Cancel(TRUE);
        });
    listen<wv2::ICoreWebView2NewWindowRequestedEventHandler, wv2::ICoreWebView2NewWindowRequestedEventArgs>(
        view_.get(), &wv2::ICoreWebView2::add_NewWindowRequested, wv2::IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](wv2::ICoreWebView2NewWindowRequestedEventArgs* args) { args->put_Handled(TRUE); });
    listen<wv2::ICoreWebView2WebMessageReceivedEventHandler, wv2::ICoreWebView2WebMessageReceivedEventArgs>(
        view_.get(), &wv2::ICoreWebView2::add_WebMessageReceived, wv2::IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this](wv2::ICoreWebView2WebMessageReceivedEventArgs* args) { onMessage(args); });
    listen<wv2::ICoreWebView2WebResourceRequestedEventHandler, wv2::ICoreWebView2WebResourceRequestedEventArgs>(
        view_.get(), &wv2::ICoreWebView2::add_WebResourceRequested, wv2::IID_ICoreWebView2WebResourceRequestedEventHandler,
        [this](wv2::ICoreWebView2WebResourceRequestedEventArgs* args) { serve(args); });
    return {};
  }

  // What a start step made, or its failure (S_FALSE while it runs). The
  // step's handler holds it too: a step that completes after the host gave
  // up waiting (a message box's loop may run it) finds this record, never
  // the host.
  template <typename T>
  struct Outcome {
    HRESULT hr = S_FALSE;
    ComPtr<T> made;
  };

  // The handler that completes a start step into out.
  template <typename Handler, typename T>
  static ComPtr<Handler> completion(const GUID& iid, std::shared_ptr<Outcome<T>> out) {
    return ComHandler<Handler, HRESULT, T*>::make(iid, [out](HRESULT hr, T* made) {
      out->hr = FAILED(hr) ? hr : made ? S_OK : E_POINTER;
      if (SUCCEEDED(out->hr)) out->made = ComPtr<T>::share(made);
      return S_OK;
    });
  }

  // Runs the window's loop until the step completes; what it made, or why
  // it did not.
  template <typename T>
  Result<ComPtr<T>> await(const std::shared_ptr<Outcome<T>>& out) {
    if (!frame_->runUntil([&] { return out->hr != S_FALSE; })) return fail("the window was closed");
    if (FAILED(out->hr)) return fail("WebView2: " + platform::win::hresultMessage(out->hr));
    return std::move(out->made);
  }

  // Hands the events of one kind of the view or its controller (source) to
  // fn, for the view's life. The handler interface's one method takes the
  // source and the event's arguments.
  template <typename Handler, typename Args, typename Source, typename Fn>
  static void listen(Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, wv2::EventToken*),
                     const GUID& iid, Fn fn) {
    auto handler = ComHandler<Handler, Source*, Args*>::make(iid, [fn = std::move(fn)](Source*, Args* args) {
      fn(args);
      return S_OK;
    });
    wv2::EventToken token{};
    (source->*add)(handler.get(), &token);
  }

  void onMessage(wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
    // Only our own document speaks to the program.
    CoTaskText source, text;
    if (FAILED(args->get_Source(source.put())) || source.wide() != address_) return;
    if (FAILED(args->TryGetWebMessageAsString(text.put()))) return;
    std::string message = text.utf8();
    auto cut = message.find('\n');
    if (cut == std::string::npos) return;
    auto it = bindings_.find(message.substr(0, cut));
    if (it != bindings_.end()) it->second(message.substr(cut + 1));
  }

  // The page at its address; everything else under it does not exist.
  void serve(wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
    CoTaskText uri;
    if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(uri.put()))) return;
    ComPtr<wv2::ICoreWebView2WebResourceResponse> response;
    if (uri.wide() == address_) {
      ComPtr<IStream> body(SHCreateMemStream(reinterpret_cast<const BYTE*>(page_.data()), static_cast<UINT>(page_.size())));
      if (!body) return;
      environment_->CreateWebResourceResponse(body.get(), 200, L"OK", L"Content-Type: text/html; charset=utf-8",
                                              response.put());
    } else {
      environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
    }
    if (response) args->put_Response(response.get());
  }

  void closeView() {
    if (controller_) controller_->Close();
    view_.reset();
    controller_.reset();
  }

  void fitView() {
    if (!controller_ || !frame_ || !frame_->hwnd()) return;
    RECT client;
    GetClientRect(frame_->hwnd(), &client);
    controller_->put_Bounds(client);
  }

  ComApartment com_;
  std::unique_ptr<Win32Frame> frame_;
  ComPtr<wv2::ICoreWebView2Environment> environment_;
  ComPtr<wv2::ICoreWebView2Controller> controller_;
  ComPtr<wv2::ICoreWebView2> view_;
  std::map<std::string, std::function<void(const std::string&)>> bindings_;
  std::string page_;
  std::wstring address_;
};

}  // namespace

const char* WindowHost::pageAddress() { return kPageAddress; }

Result<std::unique_ptr<WindowHost>> WindowHost::create(const WindowOptions& opts) {
  auto host = std::make_unique<WebView2Host>();
  if (auto r = host->init(opts); !r) return tl::unexpected(r.error());
  return std::unique_ptr<WindowHost>(std::move(host));
}

}  // namespace twk
