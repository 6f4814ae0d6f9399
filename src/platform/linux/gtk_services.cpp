// Message box and clipboard of the Linux layer, both through GTK. The
// clipboard belongs to the window thread, so work is posted there and waited
// for.
#include <gtk/gtk.h>

#include <cstdio>
#include <future>

#include "platform/platform.h"

namespace twk::platform {

void messageBox(const std::string& title, const std::string& text) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return;
  }
  GtkWidget* dlg = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                          "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dlg), title.c_str());
  gtk_dialog_run(GTK_DIALOG(dlg));
  gtk_widget_destroy(dlg);
}

namespace {

struct ClipJob {
  std::string text;
  std::promise<bool> done;
};

gboolean clipOnWindowThread(gpointer data) {
  auto* job = static_cast<ClipJob*>(data);
  GdkDisplay* display = gdk_display_get_default();
  GtkClipboard* clip = display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
  if (clip) {
    gtk_clipboard_set_text(clip, job->text.c_str(), static_cast<gint>(job->text.size()));
    // Hand the text to a clipboard manager, where one runs, so it outlives us.
    gtk_clipboard_set_can_store(clip, nullptr, 0);
    gtk_clipboard_store(clip);
  }
  job->done.set_value(clip != nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

Result<void> clipboardSetText(const std::string& text) {
  ClipJob job{text, {}};
  auto result = job.done.get_future();
  // Runs at once when called on the window thread, else when its loop turns.
  g_main_context_invoke(nullptr, clipOnWindowThread, &job);
  if (!result.get()) return fail("no display");
  return {};
}

}  // namespace twk::platform
