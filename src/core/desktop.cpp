#include "core/desktop.h"

#include <re2/re2.h>

#include <cctype>

#include "build_config.h"
#include "base/files.h"
#include "core/i18n.h"
#include "platform/platform.h"

namespace twk {

Result<void> setAutostart(bool on) {
  auto failed = [](const Error& err) {
    return fail(L("Autostart konnte nicht gesetzt werden: ", "Autostart could not be set: ") + err.text);
  };
  if (!on) {
    if (auto r = platform::autostartOff(); !r) return failed(r.error());
    return {};
  }
  auto exe = platform::exePath();
  if (exe.empty()) return fail(L("Programmpfad unbekannt", "Program path unknown"));
  if (auto r = platform::autostartOn(autostartTarget(exe)); !r) return failed(r.error());
  return {};
}

std::filesystem::path autostartTarget(const std::filesystem::path& exe) {
  auto app = exe.parent_path().parent_path();
  std::string name = utf8OfPath(app.filename());
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto starter = app.parent_path() / platform::starterName;
  std::error_code ec;
  if (name == "app" && std::filesystem::is_regular_file(starter, ec)) return starter;
  return exe;
}

namespace {

// What may follow the scheme of a link handed to the system: nothing that a
// shell, an argument parser or a file opener would read as more than text.
constexpr const char* linkChars = "[A-Za-z0-9.:/_+%-]";

}  // namespace

bool linkAllowed(const std::string& url) {
  static const RE2 steamRe(std::string("steam://(connect|run|install)/") + linkChars + "{1,200}");
  static const RE2 inviteRe("https://" + RE2::QuoteMeta(TWK_DISCORD_HOST) + "/[A-Za-z0-9]{2,32}");
  return RE2::FullMatch(url, steamRe) || RE2::FullMatch(url, inviteRe);
}

bool steamLink(const std::string& url) {
  // A join link carries the server's password as the community wrote it, so
  // any visible character may follow the scheme; blanks and control
  // characters would let the text read as more than one link.
  static const RE2 re(R"(steam://[!-~]{1,200})");
  return RE2::FullMatch(url, re);
}

Result<void> openURL(const std::string& url) {
  if (!platform::openLink(url)) return fail(L("Konnte nicht geöffnet werden: ", "Could not be opened: ") + url);
  return {};
}

Result<void> clipboardWrite(const std::string& text) {
  if (text.find('\0') != std::string::npos) return fail("invalid argument");
  if (!platform::clipboardSetText(text)) {
    return fail(L("Zwischenablage konnte nicht beschrieben werden", "Could not write to the clipboard"));
  }
  return {};
}

}  // namespace twk
