#include "support/temp_dir.h"

#include <random>
#include <stdexcept>
#include <string>

namespace twk::test {

TempDir::TempDir() {
  // A name no other run can have made: create_directory answers false for
  // one that is taken, and the next try draws another.
  std::random_device seed;
  std::mt19937_64 draw(seed());
  const auto tmp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = tmp / ("twk-test-" + std::to_string(draw() % 1000000000000ULL));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
      path_ = candidate;
      return;
    }
    if (ec) throw std::runtime_error("no temp folder: " + ec.message());
  }
  throw std::runtime_error("no temp folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace twk::test
