// The real window under Xvfb: what tasks send after the window's loop has
// ended reaches no page and never drives the view from their own thread;
// the view shows no menu of its own, and the browser's reload and history
// keys reach the page without loading anything.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/temp_dir.h"
#include "window/window_host.h"

namespace twk {
namespace {

class WindowHostEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    auto created = WindowHost::create({.title = "probe", .width = 400, .height = 300, .dataDir = dir_.path()});
    ASSERT_TRUE(created) << created.error().text;
    host_ = std::move(*created);
    host_->bind("probe", [this](const std::string& args) {
      std::lock_guard lock(mu_);
      heard_.push_back(args);
    });
    host_->loadHtml(page(), "tidewick://probe/");
  }

  virtual std::string page() const { return "<!DOCTYPE html><html><body>probe</body></html>"; }

  std::vector<std::string> heard() {
    std::lock_guard lock(mu_);
    return heard_;
  }

  // Plays the window thread for a while, as the loop would.
  void spin(std::chrono::milliseconds ms) {
    auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // A task's send: eval from a thread of its own.
  void evalFromTask(const std::string& script) {
    std::thread([this, script] { host_->eval(script); }).join();
  }

  test::TempDir dir_;
  std::unique_ptr<WindowHost> host_;
  std::mutex mu_;
  std::vector<std::string> heard_;
};

TEST_F(WindowHostEnd, LateSendsReachNoPage) {
  // While the window lives, a task's script reaches the page.
  for (int i = 0; i < 200 && heard().empty(); ++i) {
    evalFromTask("window.probe && window.probe('alive')");
    spin(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(heard().empty()) << "the page never answered";
  EXPECT_EQ(heard().front(), R"(["alive"])");

  // The loop ends through terminate (the update's way), the window stays.
  std::thread quitter([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    host_->terminate();
  });
  host_->run();
  quitter.join();
  size_t before = heard().size();

  // No loop holds the window thread now: a late send must not run on the
  // task's thread nor reach the page when the thread turns again.
  evalFromTask("window.probe('late')");
  spin(std::chrono::milliseconds(500));
  EXPECT_EQ(heard().size(), before) << heard().back();

  // A send queued while the window thread is busy, then the window goes:
  // the queued work finds no view.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  evalFromTask("window.probe('queued')");
  g_main_context_release(nullptr);
  host_.reset();
  spin(std::chrono::milliseconds(300));
  EXPECT_EQ(heard().size(), before);
}

// The launcher's window, as GTK lists it, and its view.
GtkWidget* launcherWindow() {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = all; w; w = w->next) {
    if (gtk_window_get_window_type(GTK_WINDOW(w->data)) == GTK_WINDOW_TOPLEVEL) found = GTK_WIDGET(w->data);
  }
  g_list_free(all);
  return found;
}

GtkWidget* launcherView() { return gtk_bin_get_child(GTK_BIN(launcherWindow())); }

// Hands GTK an event for window as the display would, on the keyboard's or
// the pointer's device.
void deliver(GdkEvent* ev, GdkWindow* window, bool keyboard) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  ev->any.window = GDK_WINDOW(g_object_ref(window));
  gdk_event_set_device(ev, keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

// A key pressed and let go in the launcher's window.
void typeKey(guint keyval, GdkModifierType mods) {
  guint16 code = 0;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
      n > 0) {
    code = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* ev = gdk_event_new(type);
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.state = mods;
    ev->key.keyval = keyval;
    ev->key.hardware_keycode = code;
    deliver(ev, gtk_widget_get_window(launcherWindow()), true);
  }
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : " ") + t;
  return out;
}

// The menus GTK shows, each as its items' labels.
std::vector<std::vector<std::string>> shownMenus() {
  std::vector<std::vector<std::string>> menus;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
    if (!gtk_widget_get_visible(GTK_WIDGET(w->data)) || !child || !GTK_IS_MENU(child)) continue;
    auto& labels = menus.emplace_back();
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* i = items; i; i = i->next) {
      const char* label = GTK_IS_MENU_ITEM(i->data) ? gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)) : nullptr;
      labels.push_back(label ? label : "");
    }
    g_list_free(items);
  }
  g_list_free(all);
  return menus;
}

// A page that tells the probe when it loads and which keys reach it.
class WindowHostInput : public WindowHostEnd {
 protected:
  std::string page() const override {
    return "<!DOCTYPE html><html><body style=\"height:100vh\">probe<script>window.probe('load');window.mine=true;"
           "addEventListener('keydown',function(e){window.probe('key '+e.key);});</script></body></html>";
  }

  void SetUp() override {
    WindowHostEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (int i = 0; i < 200 && heard().empty(); ++i) spin(std::chrono::milliseconds(50));
    ASSERT_EQ(heard(), std::vector<std::string>{R"(["load"])"}) << "the page never loaded";
    forget();
  }

  void forget() {
    std::lock_guard lock(mu_);
    heard_.clear();
  }
};

TEST_F(WindowHostInput, ARightClickShowsNoMenuOfTheBrowsers) {
  GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
  ev->button.time = GDK_CURRENT_TIME;
  ev->button.button = 3;
  ev->button.x = 40;
  ev->button.y = 40;
  deliver(ev, gtk_widget_get_window(launcherView()), false);
  spin(std::chrono::milliseconds(800));
  auto menus = shownMenus();
  EXPECT_TRUE(menus.empty()) << "a menu opened: " << joined(menus[0]);
}

TEST_F(WindowHostInput, ReloadAndHistoryKeysReachThePageAndLoadNothing) {
  const std::tuple<const char*, guint, GdkModifierType> keys[] = {
      {"F5", GDK_KEY_F5, GdkModifierType(0)},
      {"Ctrl+F5", GDK_KEY_F5, GDK_CONTROL_MASK},
      {"Ctrl+R", GDK_KEY_r, GDK_CONTROL_MASK},
      {"Ctrl+Shift+R", GDK_KEY_R, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
      {"the refresh key", GDK_KEY_Reload, GdkModifierType(0)},
      {"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK},
      {"Alt+Right", GDK_KEY_Right, GDK_MOD1_MASK},
      {"the back key", GDK_KEY_Back, GdkModifierType(0)},
      {"the forward key", GDK_KEY_Forward, GdkModifierType(0)},
  };
  for (const auto& [name, keyval, mods] : keys) {
    typeKey(keyval, mods);
    // A reload would tell the probe "load" again within this time, or,
    // since the page's address is never fetched, leave another document.
    spin(std::chrono::milliseconds(400));
    host_->eval("window.probe(window.mine?'same page':'another page')");
    for (int i = 0; i < 40 && heard().size() < 2; ++i) spin(std::chrono::milliseconds(50));
    auto got = heard();
    EXPECT_EQ(std::count(got.begin(), got.end(), R"(["load"])"), 0) << name << " reloaded the page";
    ASSERT_EQ(got.size(), 2u) << name << ": the page heard " << joined(got);
    EXPECT_EQ(got[0].rfind(R"(["key )", 0), 0u) << name << " did not reach the page: " << got[0];
    EXPECT_EQ(got[1], R"(["same page"])") << name << " left the page";
    forget();
  }
}

}  // namespace
}  // namespace twk
