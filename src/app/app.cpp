#include "app/app.h"

#include "app/desktop.h"
#include "app/i18n.h"
#include "app/page.h"
#include "build_config.h"

namespace twk {

std::string callText(const std::string& fn, const std::vector<std::string>& args) {
  std::string text = fn + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ",";
    text += args[i];
  }
  return text + ")";
}

std::unique_ptr<App> newApp(std::function<void(std::string)> evaluate) {
  auto app = std::make_unique<App>();
  app->send = [evaluate = std::move(evaluate)](const std::string& fn, const std::vector<std::string>& args) {
    if (evaluate) evaluate(callText(fn, args));
  };
  app->quit = [] {};
  return app;
}

nlohmann::json App::state() const {
  // The server store is not part of this build yet: no address, no session.
  return {{"server", ""}, {"signedIn", false}, {"lang", lang()}, {"version", TWK_VERSION}, {"settings", getSettings()}};
}

Result<void> App::open(const std::string& url) const {
  if (!linkAllowed(url)) return fail(L("Dieser Link wird nicht geöffnet", "This link is not opened"));
  return openURL(url);
}

std::vector<binding> callTable(App& app) {
  return {
      bindCall("goState", [&app] { return app.state(); }),
      bindCall("goOpen", [&app](std::string url) { return app.open(url); }),
      bindCall("goSettings", [] { return getSettings(); }),
      bindCall("goSettingsSave",
               [](settings rec) -> Result<settings> {
                 auto a = saveSettings(std::move(rec), SaveFrom::page);
                 if (!a.err) return tl::unexpected(a.err.error());
                 return a.stored;
               }),
      bindCall("goClipboardWrite", [](std::string text) { return clipboardWrite(text); }),
      bindCall("goChanges", [] { return RawJson{std::string(changesJSON())}; }),
  };
}

}  // namespace twk
