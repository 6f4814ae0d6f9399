/*
 * Checks how rootFor turns an executable's path into the data root, first from the path alone and
 * then with TWK_BASE set. The scoped environment objects limit each setting to its block.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/root.h"
#include "support/env.h"

namespace twk {
namespace {

TEST(RootFor, ExecutableLocationDecides) {
  // Without this, a TWK_BASE set in the environment running the tests could override the paths
  // below.
  test::ScopedEnv noBase("TWK_BASE", std::nullopt);
  struct Case {
    const char* exe;
    const char* root;
  } cases[] = {
      {"/L/App/0.14.0/tidewick-app", "/L"},
      {"/L/app/0.14.0/tidewick-app", "/L"},
      {"/L/aPP/0.14.0/x", "/L"},
      {"/L/App/x", "/L/App"},        // only the executable folder's parent counts
      {"/L/Apps/0.14.0/x", "/L/Apps/0.14.0"},
      {"/games/tidewick/tidewick-app", "/games/tidewick"},
      {"", ""},                       // unknown path: no root, no failure
  };
  for (const auto& c : cases) EXPECT_EQ(rootFor(c.exe), std::filesystem::path(c.root)) << c.exe;
}

TEST(RootFor, TwkBaseOnlyWhenAnExistingFolder) {
  test::TempDir dir;
  { std::ofstream(dir / "file") << "x"; }
  const std::string exe = "/L/App/0.14.0/x";
  {
    test::ScopedEnv base("TWK_BASE", dir.path().string());
    EXPECT_EQ(rootFor(exe), dir.path());
  }
  // A plain file, a missing path and an empty value each fall back to the executable's path,
  // giving /L.
  for (const auto& ignored : {(dir / "file").string(), (dir / "missing").string(), std::string()}) {
    test::ScopedEnv base("TWK_BASE", ignored);
    EXPECT_EQ(rootFor(exe), std::filesystem::path("/L")) << ignored;
  }
}

}  // namespace
}  // namespace twk
