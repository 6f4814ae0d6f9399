// The window host on WebKitGTK 4.1.
#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <map>
#include <memory>

#include "build_config.h"
#include "window/gobject_ptr.h"
#include "window/window_host.h"

namespace twk {

namespace {

// The window icon: the logo mark (a large ring and two small ones in the
// accent colour) on the page's dark background, drawn rather than shipped.
GdkPixbuf* drawIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  double s = size / 44.0;
  cairo_scale(cr, s, s);
  cairo_set_source_rgb(cr, 0x0b / 255.0, 0x11 / 255.0, 0x18 / 255.0);
  cairo_arc(cr, 22, 22, 22, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0x39 / 255.0, 0xc6 / 255.0, 0xf4 / 255.0);
  cairo_set_line_width(cr, 3);
  cairo_arc(cr, 22, 22, 19, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2.5);
  cairo_arc(cr, 16, 18, 5, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_arc(cr, 27, 26, 3.5, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_destroy(cr);
  GdkPixbuf* pix = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pix;
}

// Nothing is ever fetched from the page's own scheme; the document is
// loaded as text under it.
void refuseScheme(WebKitURISchemeRequest* request, gpointer) {
  GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, err);
  g_error_free(err);
}

class WebKitGtkHost final : public WindowHost {
 public:
  ~WebKitGtkHost() override {
    page_->view = nullptr;
    if (window_) gtk_widget_destroy(window_);
  }

  Result<void> init(const WindowOptions& opts) {
    g_set_prgname("tidewick");
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open display");

    auto data = (opts.dataDir / "data").string();
    auto cache = (opts.dataDir / "cache").string();
    manager_ = GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    context_ = GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager_.get()));
    webkit_web_context_register_uri_scheme(context_.get(), "tidewick", refuseScheme, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_.get()),
                                                          "tidewick");
    if (opts.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started", G_CALLBACK(onAutomationStarted), this);
    }
    content_ = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                         content_.get(), "is-controlled-by-automation", opts.automation, nullptr));
    if (!view_) return fail("cannot create the web view");
    page_->view = view_;
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    g_signal_connect(view_, "close", G_CALLBACK(onViewClose), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), nullptr);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), opts.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), opts.width, opts.height);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    GObjectPtr<GdkPixbuf> icon(drawIcon(64));
    if (icon.get()) gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
    gtk_widget_show_all(window_);
    // The view keeps the keyboard focus while the window has it.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
  }

  void setMinSize(int width, int height) override {
    GdkGeometry geom{};
    geom.min_width = width;
    geom.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geom, GDK_HINT_MIN_SIZE);
  }

  void bind(const std::string& name, std::function<void(const std::string&)> fn) override {
    auto& slot = bindings_[name];
    slot = std::move(fn);
    webkit_user_content_manager_register_script_message_handler(content_.get(), name.c_str());
    std::string signal = "script-message-received::" + name;
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(onMessage), &slot);
    std::string script = "window[" + quoted(name) + "]=function(){window.webkit.messageHandlers[" + quoted(name) +
                         "].postMessage(JSON.stringify(Array.prototype.slice.call(arguments)));"
                         "return Promise.resolve();};";
    WebKitUserScript* us =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), us);
    webkit_user_script_unref(us);
  }

  void loadHtml(const std::string& html, const std::string& baseUri) override {
    baseUri_ = baseUri;
    webkit_web_view_load_html(view_, html.c_str(), baseUri.c_str());
  }

  void run() override {
    gtk_main();
    // Tasks may still send progress and answers; from here on they reach no
    // page, whether the window is gone or only its loop has ended.
    page_->view = nullptr;
  }

  // The job always runs from the main loop, never on the calling thread:
  // g_main_context_invoke would run it right there once no loop holds the
  // context, so a late task would drive the view from its own thread. It
  // reaches the view through page_, which outlives this host, and finds it
  // empty once the loop has ended or the window is gone.
  void eval(std::string script) override {
    struct Job {
      std::shared_ptr<Page> page;
      std::string script;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* job = static_cast<Job*>(p);
          if (WebKitWebView* view = job->page->view) {
            webkit_web_view_evaluate_javascript(view, job->script.c_str(), static_cast<gssize>(job->script.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
          }
          return G_SOURCE_REMOVE;
        },
        new Job{page_, std::move(script)}, [](gpointer p) { delete static_cast<Job*>(p); });
  }

  void terminate() override {
    g_main_context_invoke(
        nullptr,
        [](gpointer) -> gboolean {
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

 private:
  static std::string quoted(const std::string& s) { return "\"" + s + "\""; }

  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer slot) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string args(text ? text : "");
    g_free(text);
    (*static_cast<std::function<void(const std::string&)>*>(slot))(args);
  }

  // The bound functions belong to our document alone: the view never
  // navigates away from it nor opens other windows, so no outside page can
  // reach the program's calls. Links leave through the program's opener.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && static_cast<WebKitGtkHost*>(self)->baseUri_ == uri) return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // The view's own menu offers back, forward, stop and reload, and more on
  // links and pictures: a browser's, not the launcher's. A reload would
  // even lose the page, whose address is never fetched, for an empty
  // document. The fields keep their editing keys. Unlike WebView2,
  // WebKitGTK binds no keys of its own to reload or to the history (F5,
  // Ctrl+R and Alt+Left reach the page), so the menu is all there is to
  // turn off here.
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
  }

  static void onViewClose(WebKitWebView*, gpointer self) {
    auto* host = static_cast<WebKitGtkHost*>(self);
    if (host->window_) gtk_widget_destroy(host->window_);
  }

  static void onDestroy(GtkWidget*, gpointer self) {
    auto* host = static_cast<WebKitGtkHost*>(self);
    host->window_ = nullptr;
    host->view_ = nullptr;
    host->page_->view = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tidewick");
    webkit_application_info_set_version(info, TWK_VERSION_MAJOR, TWK_VERSION_MINOR, TWK_VERSION_PATCH);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), self);
  }

  static WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer self) {
    return static_cast<WebKitGtkHost*>(self)->view_;
  }

  // The view as queued evaluations see it; read and written on the main
  // thread only.
  struct Page {
    WebKitWebView* view = nullptr;
  };

  std::shared_ptr<Page> page_ = std::make_shared<Page>();
  GObjectPtr<WebKitWebsiteDataManager> manager_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GtkWidget* window_ = nullptr;     // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;   // owned by window_
  std::map<std::string, std::function<void(const std::string&)>> bindings_;
  std::string baseUri_;
};

}  // namespace

const char* WindowHost::pageAddress() { return "tidewick://app/"; }

Result<std::unique_ptr<WindowHost>> WindowHost::create(const WindowOptions& opts) {
  auto host = std::make_unique<WebKitGtkHost>();
  if (auto r = host->init(opts); !r) return tl::unexpected(r.error());
  return std::unique_ptr<WindowHost>(std::move(host));
}

}  // namespace twk
