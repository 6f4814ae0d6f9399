/*
 * Builds the application object and the table of functions the page can call. A page call reaches
 * its table entry, which hands the work to the server, settings, update or game code; the result
 * goes back as a value or an error. Events travel the other way: progress reports go through
 * App::send, which turns a function name and JSON texts into script text for the page. The table
 * and the event callbacks hold the App by reference, so it must outlive them.
 */
#include "app/app.h"

#include "app/page.h"
#include "core/desktop.h"
#include "core/i18n.h"
#include "core/version.h"
#include "games/game.h"
#include "games/steam.h"
#include "kinds/plan.h"
#include "kinds/play.h"
#include "mods/installed.h"
#include "profiles/cfg_calls.h"
#include "server/community.h"
#include "server/conf.h"
#include "server/login.h"
#include "update/layout.h"
#include "update/update_run.h"

namespace twk {

// The arguments go in unquoted because JSON text is already a valid script literal: "modProgress"
// with {"a":1} and 2 gives modProgress({"a":1},2), and an empty list gives modProgress(). A plain
// string must pass through jsonText first.
std::string callText(const std::string& fn, const std::vector<std::string>& args) {
  std::string text = fn + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ",";
    text += args[i];
  }
  return text + ")";
}

std::unique_ptr<App> newApp(std::function<void(std::string)> evaluate) {
  loadConf();
  cleanOld();
  auto app = std::make_unique<App>();
  app->send = [evaluate = std::move(evaluate)](const std::string& fn, const std::vector<std::string>& args) {
    // An empty evaluate turns sending into a no-op, since calling an empty std::function would
    // throw.
    if (evaluate) evaluate(callText(fn, args));
  };
  // An empty lambda rather than an unset function, for the same reason; updateSink looks quit up
  // when it fires, so a later assignment takes effect.
  app->quit = [] {};
  return app;
}

nlohmann::json App::state() const {
  // The page learns only whether a session token exists, not the token itself.
  return {{"server", server()}, {"signedIn", !currentToken().empty()}, {"lang", lang()}, {"version", appVersion()}, {"settings", getSettings()}};
}

Result<void> App::open(const std::string& url) const {
  // The check comes first, so a refused link never reaches openURL.
  if (!linkAllowed(url)) return fail(L("Dieser Link wird nicht geöffnet", "This link is not opened"));
  return openURL(url);
}

namespace {

// An answer of the community server for the page, placed as it came.
Result<RawJson> raw(Result<std::string> r) {
  if (!r) return tl::unexpected(r.error());
  return RawJson{std::move(*r)};
}

// Progress of a synchronisation, for the page's modProgress.
ModEvents modEvents(App& app) {
  return [&app](const nlohmann::json& event) { app.send("modProgress", {event.dump()}); };
}

// An update run reports to the page's updProgress, with the percentage as
// text, and closes the window through quit.
UpdateSink updateSink(App& app) {
  // The number becomes a JSON string, so 42 arrives as updProgress("42").
  return {[&app](int64_t percent) { app.send("updProgress", {jsonText(std::to_string(percent))}); },
          [&app] { app.quit(); }};
}

}  // namespace

// Dispatcher runs each call on its own thread, so two entries can run at the same time. The
// lambdas fix the argument order the page uses, game before name in the config calls, which
// differs from the order of the functions behind them.
std::vector<binding> callTable(App& app) {
  return {
      bindCall("goState", [&app] { return app.state(); }),
      bindCall("goServerSet", [](std::string address) { return setServer(address); }),
      bindCall("goLogin", [] { return raw(login()); }),
      bindCall("goLoginAbort", [] { loginAbort(); }),
      bindCall("goLogout", [] { return logout(); }),
      bindCall("goMe", [] { return raw(me()); }),
      bindCall("goGames", [] { return raw(games()); }),
      bindCall("goNews", [] { return raw(news()); }),
      bindCall("goNewsSave", [](RawJson item) { return raw(newsSave(item.text)); }),
      bindCall("goNewsDelete", [](std::string id) { return newsDelete(id); }),
      bindCall("goOpen", [&app](std::string url) { return app.open(url); }),
      bindCall("goSettings", [] { return getSettings(); }),
      bindCall("goSettingsSave",
               [](settings rec) -> Result<settings> {
                 auto a = saveSettings(std::move(rec), SaveFrom::page);
                 // err is a result, so false means that saving failed. On success the page gets
                 // the stored record, not the one it sent.
                 if (!a.err) return tl::unexpected(a.err.error());
                 return a.stored;
               }),
      bindCall("goUpdateInfo", [] { return updateInfo(); }),
      bindCall("goUpdateRun", [&app] { return updateRun(updateSink(app)); }),
      bindCall("goClipboardWrite", [](std::string text) { return clipboardWrite(text); }),
      bindCall("goChanges", [] { return RawJson{std::string(changesJSON())}; }),
      bindCall("goModsPlan", [](LGame game) { return plan(game); }),
      bindCall("goPlay", [&app](LGame game) { return play(game, modEvents(app)); }),
      bindCall("goInstall", [&app](LGame game) { return install(game, modEvents(app)); }),
      bindCall("goBanner", [](std::string game, std::string version) { return banner(game, version); }),
      bindCall("goShop", [](std::string name, nlohmann::json args) { return raw(shop(name, args)); }),
      bindCall("goCfgList", [](LGame game) { return cfgList(game); }),
      bindCall("goCfgRead", [](LGame game, std::string name) { return cfgRead(name, game); }),
      bindCall("goCfgSave",
               [](LGame game, std::string name, std::map<std::string, std::string> vals,
                  std::optional<std::string> text) { return cfgSave(name, vals, text, game); }),
      bindCall("goCfgReset", [](LGame game, std::string name) { return cfgReset(name, game); }),
      bindCall("goSetGameDir", [](std::string steamApp, std::string dir) { return setGameDir(steamApp, dir); }),
  };
}

}  // namespace twk
