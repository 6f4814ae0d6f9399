#include "app/setuprun.h"

#include "base/files.h"
#include "core/i18n.h"
#include "server/conf.h"

namespace twk {

bool setupRun(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "--setup") return false;
  // An option counts only with a value after it, and it takes that value
  // whether the value is accepted or not.
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    const std::string& opt = args[i];
    const std::string& val = args[i + 1];
    if (opt == "--lang") {
      if (val == "de" || val == "en") (void)setLang(val);
      ++i;
    } else if (opt == "--from") {
      if (std::string address = tailServer(pathFromUtf8(val)); !address.empty()) (void)setServer(address);
      ++i;
    }
  }
  return true;
}

}  // namespace twk
