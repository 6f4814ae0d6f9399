// Desktop services of the Linux layer: language, link opening, autostart.
#include <cstdlib>

#include "base/files.h"
#include "platform/linux/xdg.h"
#include "platform/platform.h"

namespace twk::platform {

bool uiLanguageIsGerman() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string tag(v);
    // "de_DE.UTF-8", "de-AT", "de:en": the primary tag ends at the first of these.
    tag = tag.substr(0, tag.find_first_of("_-.:@"));
    return tag == "de";
  }
  return false;
}

Result<void> openLink(const std::string& url) {
  auto r = runCaptured({{"xdg-open", url}, {}, {}});
  if (r.exitCode != 0) return fail(r.output);
  return {};
}

namespace {

std::filesystem::path autostartFile() { return configHome() / "autostart" / "tidewick.desktop"; }

// A path as one quoted argument of a desktop entry's Exec key: the entry's
// quoting escapes " ` $ and \ inside quotes, and the key's string rules
// double every backslash once more.
std::string execQuoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
      out += c;
    } else if (c == '\\') {
      out += "\\\\\\\\";
    } else if (c == '%') {
      out += "%%";  // field codes start with %
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

Result<void> autostartOn(const std::filesystem::path& exe) {
  auto file = autostartFile();
  if (auto r = makeDirs(file.parent_path(), std::filesystem::perms(0700)); !r) return r;
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Tidewick\n"
      "Exec=" + execQuoted(exe.string()) + "\n"
      "X-GNOME-Autostart-enabled=true\n";
  return writeFileAtomic(file, entry);
}

Result<void> autostartOff() {
  const auto file = autostartFile();
  std::error_code ec;
  // No entry is no error: remove answers false without one.
  std::filesystem::remove(file, ec);
  if (ec) return tl::unexpected(fileError(file, ec));
  return {};
}

}  // namespace twk::platform
