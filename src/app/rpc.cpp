#include "app/rpc.h"

#include <ctime>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "base/files.h"
#include "base/stack_text.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/version.h"

namespace twk {

std::string jsonText(const nlohmann::json& v) {
  // Invalid UTF-8 is replaced, where the default handler would throw.
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace rpcdetail {

std::string argError(const std::string& name, size_t index, const std::string& message) {
  return name + ": argument " + std::to_string(index) + ": " + message;
}

}  // namespace rpcdetail

namespace {

std::string localTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  {
    // std::localtime may answer in one buffer shared by all threads; the
    // lock keeps two failing calls from reading each other's time.
    static std::mutex mu;
    std::lock_guard lock(mu);
    if (const std::tm* local = std::localtime(&now)) tm = *local;
  }
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

Answer internalError(const std::string& name, const std::string& failure) {
  logCrash(name, failure, stackText());
  std::string text = L("Interner Fehler in %s – Details in data/logs/crash.txt",
                       "Internal error in %s – details in data/logs/crash.txt");
  // Both translations must contain %s: without it find gives npos and replace throws.
  text.replace(text.find("%s"), 2, name);
  return {text, "null"};
}

}  // namespace

void logCrash(const std::string& name, const std::string& failure, const std::string& stack) {
  auto dir = dataDir() / "logs";
  (void)makeDirs(dir, dataDirMode);
  std::string entry = localTime() + "  Tidewick " + appVersion() + "  " + name + ": " + failure + "\r\n" + stack + "\r\n";
  // One appended write keeps entries of concurrent failures whole; a log
  // that cannot be written loses the entry, and the call still answers.
  (void)appendFile(dir / "crash.txt", entry);
}

// Runs on a detached thread, where an escaping exception would end the whole process; hence the
// catch-all too.
Answer callBinding(const binding& b, const std::vector<std::string>& args) {
  try {
    return b.fn(b.name, args);
  } catch (const std::exception& e) {
    return internalError(b.name, e.what());
  } catch (...) {
    return internalError(b.name, "unknown failure");
  }
}

std::string rpcShim(const std::vector<std::string>& names, const std::string& transport) {
  std::string list;
  for (const auto& n : names) {
    if (!list.empty()) list += ",";
    list += "\"" + n + "\"";
  }
  // A call's number is this document's own base, drawn at random when the
  // page loads, plus the count of its calls. After a reload the calls of
  // the page before may still be answered; their numbers belong to another
  // base, so such an answer finds no call here and is ignored, instead of
  // settling the new page's call of the same count with the wrong value.
  // The base is a multiple of 2^21 below 2^52, so every number stays an
  // integer that JSON and the program's 64-bit integers carry exactly.
  return "<script>(function(){"
         "var seq=0,pending={},base=(crypto.getRandomValues(new Uint32Array(1))[0]>>>1)*2097152;"
         "window.__goResolve=function(id,err,val){"
         "var p=pending[id];if(!p)return;delete pending[id];"
         "if(err)p.reject(new Error(err));else p.resolve(val);};"
         "[" + list + "].forEach(function(name){"
         "window[name]=function(){"
         "var args=Array.prototype.slice.call(arguments);var id=base+(++seq);"
         "return new Promise(function(resolve,reject){"
         "pending[id]={resolve:resolve,reject:reject};" +
         transport + "(name,id,args);});};});"
         "})();</script>";
}

Dispatcher::Dispatcher(App& app, std::vector<binding> table) : app_(app), table_(std::move(table)) {
  for (const auto& b : table_) {
    names_.push_back(b.name);
    // The pointers refer to elements of table_, which must not grow or be replaced afterwards. For
    // a duplicate name the first entry wins.
    byName_.emplace(b.name, &b);
  }
}

void Dispatcher::call(const std::string& request) {
  auto req = nlohmann::json::parse(request, nullptr, false);
  // Without a usable name and id there is no promise to answer, so the request is dropped.
  if (!req.is_array() || req.size() < 2 || !req[0].is_string() || !req[1].is_number_integer()) return;
  std::string name = req[0];
  long long id = req[1];
  std::vector<std::string> args;
  if (req.size() > 2 && req[2].is_array()) {
    for (const auto& a : req[2]) args.push_back(jsonText(a));
  }
  auto it = byName_.find(name);
  const binding* b = it == byName_.end() ? nullptr : it->second;
  // The thread owns its copies of name, id and arguments but borrows the App and the binding, so
  // both must outlive every running call.
  std::thread([&app = app_, b, name = std::move(name), id, args = std::move(args)] {
    // An unknown name is answered as well, or the page's promise would stay pending. A success for
    // id 7 is sent as __goResolve(7,"",value).
    Answer a = b ? callBinding(*b, args) : Answer{"unknown call: " + name, "null"};
    app.send("__goResolve", {std::to_string(id), jsonText(a.error), a.value});
  }).detach();
}

}  // namespace twk
