// Prints the launcher's document exactly as the window loads it: the
// embedded page in the given language with the bridge script for the real
// call table. The page tests load this text into a browser and answer the
// bridge's calls themselves.
//
//   page_dump de|en [extra call name …]
//
// Extra names are added behind the table's own, for calls the page already
// uses but the program does not answer yet; the bridge script is the same
// one the program makes.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/page.h"
#include "app/rpc.h"
#include "core/i18n.h"
#include "core/paths.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2 || (std::string(argv[1]) != "de" && std::string(argv[1]) != "en")) {
    std::cerr << "usage: page_dump de|en [extra call name ...]\n";
    return 2;
  }

  // The language reaches the page through the stored settings, as at a real
  // start; a private data root keeps the user's own settings out of it.
  std::string tmpl = (fs::temp_directory_path() / "twk-page-dump-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::cerr << "page_dump: cannot make a temp folder\n";
    return 1;
  }
  fs::path base = tmpl;
  twk::setBaseDir(base);
  twk::loadSettings();
  auto saved = twk::setLang(argv[1]);

  // The table's names do not depend on the App's state, so a bare App is
  // enough; newApp would read a server address and session we do not want.
  twk::App app;
  std::vector<std::string> names;
  for (const auto& b : twk::callTable(app)) names.push_back(b.name);
  for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
  std::string html = twk::withBridge(twk::page(), twk::rpcShim(names, "window.__goCall"));

  std::error_code ec;
  fs::remove_all(base, ec);
  if (!saved) {
    std::cerr << "page_dump: " << saved.error().text << "\n";
    return 1;
  }
  std::cout << html;
  return std::cout.good() ? 0 : 1;
}
