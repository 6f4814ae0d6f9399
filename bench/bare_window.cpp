// The reference for the start-up benchmark: a bare WebKitGTK window that
// loads the same assembled page with the same bridge script and prints the
// wall-clock time (ns since the epoch) when the page's first call arrives.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

#include "app/page.h"
#include "app/rpc.h"

namespace {

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::fflush(stdout);
  gtk_main_quit();
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "call");
  g_signal_connect(ucm, "script-message-received::call", G_CALLBACK(onMessage), nullptr);
  WebKitUserScript* us = webkit_user_script_new(
      "window.__goCall=function(){window.webkit.messageHandlers.call.postMessage('');};",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1320, 860);
  gtk_container_add(GTK_CONTAINER(win), view);
  gtk_widget_show_all(win);
  std::string html = twk::withBridge(twk::page(), twk::rpcShim({"goState", "goChanges"}, "window.__goCall"));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "tidewick://app/");
  gtk_main();
  std::_Exit(0);
}
