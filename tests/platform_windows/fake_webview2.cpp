// A stand-in for the WebView2 runtime's client library, under its file name
// and with its entry, for the window host's tests.
//
// TWK_FAKE_WEBVIEW2_LOG names a file where the entry records how it was
// started (the profile folder; the two leading arguments and whether options
// came; the library's own path: a line each, UTF-8). Then, by
// TWK_FAKE_WEBVIEW2_MODE:
// - "fail" (or unset): the environment's handler hears "device not ready",
//   so the host stops there;
// - "no-view": an environment whose controller fails with that error;
// - "serve": an environment, a controller and a view that keep what the host
//   does with them, completing each step from the message loop as the
//   runtime does. The test plays the page's side through the fake* exports:
//   a navigation, a new window, a key, a web message, a resource request,
//   and reads what the host did (fakeLog).
// The objects are built on the host's own declarations of the interfaces:
// this tests what the host does, not whether the declarations match
// Microsoft's (only a real runtime shows that).
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "window/webview2_api.h"

using namespace twk::wv2;

// Declared outside an anonymous namespace: the handlers the host passes in
// are implemented in the test program, not here, and inside one the compiler
// would see no implementation and take calls through them for unreachable.
struct EnvironmentDone : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* environment) = 0;
};

namespace {

// The failure the host must pass on: "the device is not ready".
constexpr HRESULT kFakeFailure = HRESULT_FROM_WIN32(ERROR_NOT_READY);

std::wstring envText(const wchar_t* name) {
  wchar_t buf[MAX_PATH] = L"";
  return GetEnvironmentVariableW(name, buf, MAX_PATH) ? buf : L"";
}

std::string utf8(const wchar_t* text) {
  if (!text) return "-";
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

LPWSTR taskCopy(const std::wstring& s) {
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  if (p) std::copy(s.c_str(), s.c_str() + s.size() + 1, p);
  return p;
}

// What the host did, a line each; read by fakeLog.
std::mutex logMu;
std::wstring logText;
void note(const std::wstring& line) {
  std::lock_guard lock(logMu);
  logText += line + L"\n";
}

template <typename I>
struct Obj : I {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  virtual ~Obj() = default;
  ULONG refs = 1;
};

#define NOT_HERE \
  { return E_NOTIMPL; }

struct Settings final : Obj<ICoreWebView2Settings> {
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override {
    note(L"status bar " + std::to_wstring(on));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
    note(L"dev tools " + std::to_wstring(on));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
    note(L"context menus " + std::to_wstring(on));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL on) override {
    note(L"host objects " + std::to_wstring(on));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override {
    note(L"zoom control " + std::to_wstring(on));
    return S_OK;
  }
};

struct KeyArgs final : Obj<ICoreWebView2AcceleratorKeyPressedEventArgs> {
  int kind = 0;
  UINT key = 0;
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(int* out) override {
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* out) override {
    *out = key;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(void*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL h) override {
    handled = h;
    return S_OK;
  }
};

struct Response final : Obj<ICoreWebView2WebResourceResponse> {
  int status = 0;
  std::wstring headers;
  std::string body;
};

struct Request final : Obj<ICoreWebView2WebResourceRequest> {
  std::wstring uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = taskCopy(uri);
    return S_OK;
  }
};

struct ResourceArgs final : Obj<ICoreWebView2WebResourceRequestedEventArgs> {
  Request* request = new Request();
  Response* response = nullptr;
  ~ResourceArgs() override {
    request->Release();
    if (response) response->Release();
  }
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    request->AddRef();
    *out = request;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
    r->AddRef();
    if (response) response->Release();
    response = static_cast<Response*>(r);
    return S_OK;
  }
};

struct NavigationArgs final : Obj<ICoreWebView2NavigationStartingEventArgs> {
  std::wstring uri;
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = taskCopy(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(void**) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL c) override {
    cancel = c;
    return S_OK;
  }
};

struct NewWindowArgs final : Obj<ICoreWebView2NewWindowRequestedEventArgs> {
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = taskCopy(L"https://example.com/");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL h) override {
    handled = h;
    return S_OK;
  }
};

struct MessageArgs final : Obj<ICoreWebView2WebMessageReceivedEventArgs> {
  std::wstring source, text;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    *out = taskCopy(source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    *out = taskCopy(text);
    return S_OK;
  }
};

struct View final : Obj<ICoreWebView2> {
  ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* newWindow = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* message = nullptr;
  ICoreWebView2WebResourceRequestedEventHandler* resource = nullptr;

  template <typename H>
  static HRESULT keep(H*& slot, H* h, EventToken* token) {
    h->AddRef();
    if (slot) slot->Release();
    slot = h;
    token->value = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    *out = new Settings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    note(L"navigate " + std::wstring(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventToken* t) override {
    return keep(navigation, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_SourceChanged(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR js, IUnknown*) override {
    note(L"document script " + std::wstring(js));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR js, IUnknown*) override {
    note(L"run " + std::wstring(js));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, void*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE Reload() override NOT_HERE;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventToken* t) override {
    return keep(message, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, void*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE GoBack() override NOT_HERE;
  HRESULT STDMETHODCALLTYPE GoForward() override NOT_HERE;
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, void**) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE Stop() override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventToken* t) override {
    return keep(newWindow, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, void*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                                     EventToken* t) override {
    return keep(resource, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) override {
    note(L"filter " + std::wstring(uri) + L" " + std::to_wstring(context));
    return S_OK;
  }
};

// The one view of the process, which the fake* exports reach.
View* theView = nullptr;
// The handler of its controller's accelerator keys, or none.
ICoreWebView2AcceleratorKeyPressedEventHandler* keyHandler = nullptr;

struct Controller final : Obj<ICoreWebView2Controller> {
  Controller() {
    theView = new View();
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL on) override {
    note(L"visible " + std::to_wstring(on));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    note(L"bounds " + std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE MoveFocus(int) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_GotFocus(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_LostFocus(void*, EventToken*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                                      EventToken* t) override {
    return View::keep(keyHandler, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventToken) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override NOT_HERE;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override NOT_HERE;
  HRESULT STDMETHODCALLTYPE Close() override {
    note(L"close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    theView->AddRef();
    *out = theView;
    return S_OK;
  }
};

// Completes a step from the message loop, as the runtime does: the host
// must be waiting in its loop, not expecting the answer at once.
ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controllerDone = nullptr;
EnvironmentDone* environmentDone = nullptr;
ICoreWebView2Environment* theEnvironment = nullptr;

void CALLBACK completeController(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (envText(L"TWK_FAKE_WEBVIEW2_MODE") == L"no-view") {
    controllerDone->Invoke(kFakeFailure, nullptr);
    controllerDone->Release();
    controllerDone = nullptr;
    return;
  }
  auto* controller = new Controller();
  controllerDone->Invoke(S_OK, controller);
  controller->Release();
  controllerDone->Release();
  controllerDone = nullptr;
}

struct Environment final : Obj<ICoreWebView2Environment> {
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    note(L"controller for a window " + std::wstring(IsWindow(parent) ? L"yes" : L"no"));
    handler->AddRef();
    controllerDone = handler;
    SetTimer(nullptr, 0, 10, completeController);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    auto* r = new Response();
    r->status = status;
    r->headers = headers ? headers : L"";
    if (content) {
      char buf[4096];
      ULONG got = 0;
      while (SUCCEEDED(content->Read(buf, sizeof buf, &got)) && got > 0) r->body.append(buf, got);
    }
    *out = r;
    return S_OK;
  }
};

void CALLBACK completeEnvironment(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  theEnvironment = new Environment();
  environmentDone->Invoke(S_OK, theEnvironment);
  environmentDone->Release();
  environmentDone = nullptr;
}

void put(HANDLE file, const std::string& text) {
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  WriteFile(file, "\n", 1, &written, nullptr);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* options, EnvironmentDone* handler) {
  std::wstring log = envText(L"TWK_FAKE_WEBVIEW2_LOG");
  if (!log.empty()) {
    HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      put(file, utf8(userDataFolder));
      put(file, std::to_string(checkRunningInstance ? 1 : 0) + " " + std::to_string(runtimeType) +
                    (options ? " options" : " no-options"));
      wchar_t self[MAX_PATH] = L"";
      HMODULE module = nullptr;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&utf8), &module);
      GetModuleFileNameW(module, self, MAX_PATH);
      put(file, utf8(self));
      CloseHandle(file);
    }
  }
  std::wstring mode = envText(L"TWK_FAKE_WEBVIEW2_MODE");
  if (mode != L"serve" && mode != L"no-view") {
    handler->Invoke(kFakeFailure, nullptr);
    return S_OK;
  }
  handler->AddRef();
  environmentDone = handler;
  SetTimer(nullptr, 0, 10, completeEnvironment);
  return S_OK;
}

// The page's side, played by the test on the window thread.

// A navigation to uri; answers whether the host cancelled it.
extern "C" __declspec(dllexport) int fakeNavigate(const wchar_t* uri) {
  auto* args = new NavigationArgs();
  args->uri = uri;
  theView->navigation->Invoke(theView, args);
  int cancelled = args->cancel ? 1 : 0;
  args->Release();
  return cancelled;
}

// The page asks for a new window; answers whether the host handled it (so
// none opens).
extern "C" __declspec(dllexport) int fakeNewWindow() {
  auto* args = new NewWindowArgs();
  theView->newWindow->Invoke(theView, args);
  int handled = args->handled ? 1 : 0;
  args->Release();
  return handled;
}

// A key of the given kind (COREWEBVIEW2_KEY_EVENT_KIND) and virtual key
// code, pressed in the view with the modifiers of the calling thread's
// keyboard state; answers whether the host marked it handled (-1 when it
// listens to no keys).
extern "C" __declspec(dllexport) int fakeKey(int kind, unsigned key) {
  if (!keyHandler) return -1;
  auto* args = new KeyArgs();
  args->kind = kind;
  args->key = key;
  keyHandler->Invoke(nullptr, args);
  int handled = args->handled ? 1 : 0;
  args->Release();
  return handled;
}

// A message the document at source posts.
extern "C" __declspec(dllexport) void fakeMessage(const wchar_t* source, const wchar_t* text) {
  auto* args = new MessageArgs();
  args->source = source;
  args->text = text;
  theView->message->Invoke(theView, args);
  args->Release();
}

// A request for uri; answers the response's status (0 for none) and
// copies its headers and body.
extern "C" __declspec(dllexport) int fakeRequest(const wchar_t* uri, wchar_t* headers, int headersCap, char* body,
                                                 int bodyCap, int* bodyLen) {
  auto* args = new ResourceArgs();
  args->request->uri = uri;
  theView->resource->Invoke(theView, args);
  int status = 0;
  *bodyLen = 0;
  if (args->response) {
    status = args->response->status;
    lstrcpynW(headers, args->response->headers.c_str(), headersCap);
    *bodyLen = static_cast<int>(std::min<size_t>(args->response->body.size(), static_cast<size_t>(bodyCap)));
    std::copy(args->response->body.begin(), args->response->body.begin() + *bodyLen, body);
  }
  args->Release();
  return status;
}

// What the host did so far, a line each.
extern "C" __declspec(dllexport) int fakeLog(wchar_t* out, int cap) {
  std::lock_guard lock(logMu);
  lstrcpynW(out, logText.c_str(), cap);
  return static_cast<int>(logText.size());
}

// Forgets what the host did so far and its key handler, for the next test
// in the same process.
extern "C" __declspec(dllexport) void fakeReset() {
  std::lock_guard lock(logMu);
  logText.clear();
  if (keyHandler) keyHandler->Release();
  keyHandler = nullptr;
}
