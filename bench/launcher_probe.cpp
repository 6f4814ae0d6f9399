// The launcher's own start-up with one addition: it prints the wall-clock
// time (ns since the epoch) when the page's first call arrives, and ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"

int main() {
  twk::runLauncher({}, [] {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
    std::_Exit(0);
  });
  return 1;  // the page never called
}
