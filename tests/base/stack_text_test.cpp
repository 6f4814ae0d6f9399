#include <gtest/gtest.h>

#include <vector>

#include "base/stack_text.h"

namespace twk {
namespace {

// Kept out of line, so that it is a frame of its own.
[[gnu::noinline]] std::string innerFrame() { return stackText(); }

TEST(StackText, ListsTheCallersFramesOnePerLine) {
  const std::string text = innerFrame();
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // This test's frames, gtest's and main's lie below the call at least.
  EXPECT_GE(lines.size(), 4u) << text;
  for (const auto& line : lines) {
    EXPECT_FALSE(line.empty()) << text;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace twk
