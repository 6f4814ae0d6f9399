// The real window under Xvfb: what tasks send after the window's loop has
// ended reaches no page and never drives the view from their own thread.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <mutex>
#include <thread>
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
    host_->loadHtml("<!DOCTYPE html><html><body>probe</body></html>", "tidewick://probe/");
  }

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

}  // namespace
}  // namespace twk
