#pragma once
// The call bridge between the page and the program: the page's promise
// functions, one task per call, typed argument decoding, the answer's
// encoding and the crash log.
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/raw_json.h"
#include "base/result.h"

namespace twk {

struct App;

// What one call answers: an error text, or the value as JSON text.
struct Answer {
  std::string error;
  std::string value = "null";
};

// One entry of the call table. fn decodes the raw JSON arguments, runs the
// operation and encodes its answer; decoding errors come back as the error.
struct binding {
  std::string name;
  std::function<Answer(const std::string& name, const std::vector<std::string>& args)> fn;
};

// The value as JSON text; invalid UTF-8 is replaced rather than refused.
std::string jsonText(const nlohmann::json& v);

namespace rpcdetail {

template <typename T>
std::string encodeValue(const T& v) {
  if constexpr (std::is_same_v<T, RawJson>) {
    return v.text.empty() ? "null" : v.text;
  } else {
    return jsonText(nlohmann::json(v));
  }
}

template <typename T>
struct isResult : std::false_type {};
template <typename T>
struct isResult<Result<T>> : std::true_type {};

template <typename R>
Answer answerOf(R&& r) {
  using T = std::decay_t<R>;
  if constexpr (isResult<T>::value) {
    if (!r) return {r.error().text, "null"};
    if constexpr (std::is_void_v<typename T::value_type>) {
      return {};
    } else {
      return {"", encodeValue(*r)};
    }
  } else {
    return {"", encodeValue(r)};
  }
}

template <typename T>
struct isOptional : std::false_type {};
template <typename T>
struct isOptional<std::optional<T>> : std::true_type {};

// Decodes argument i into v, which starts as its zero value. Missing, empty
// and null arguments keep the zero value; for an optional parameter that is
// "none", so an operation can tell a null apart from an empty value.
template <typename T>
void decodeArg(const std::vector<std::string>& args, size_t i, T& v) {
  if (i >= args.size() || args[i].empty()) return;
  auto j = nlohmann::json::parse(args[i]);
  if (j.is_null()) return;
  if constexpr (std::is_same_v<T, RawJson>) {
    v.text = args[i];
  } else if constexpr (isOptional<T>::value) {
    v = j.get<typename T::value_type>();
  } else {
    j.get_to(v);
  }
}

std::string argError(const std::string& name, size_t index, const std::string& message);

// Decodes every argument in order and stops at the first failure, whose
// text it answers ("" when all decoded).
template <typename Tuple, size_t... I>
std::string decodeArgs(const std::string& name, const std::vector<std::string>& raw, Tuple& vals,
                       std::index_sequence<I...>) {
  std::string err;
  [[maybe_unused]] auto one = [&](size_t i, auto& v) {
    if (!err.empty()) return;
    try {
      decodeArg(raw, i, v);
    } catch (const nlohmann::json::exception& e) {
      err = argError(name, i + 1, e.what());
    }
  };
  (one(I, std::get<I>(vals)), ...);
  return err;
}

template <typename R, typename... Args>
binding makeBinding(std::string name, std::function<R(Args...)> op) {
  return {std::move(name), [op = std::move(op)](const std::string& callName, const std::vector<std::string>& raw) {
            std::tuple<std::decay_t<Args>...> vals{};
            auto err = decodeArgs(callName, raw, vals, std::index_sequence_for<Args...>{});
            if (!err.empty()) return Answer{err, "null"};
            if constexpr (std::is_void_v<R>) {
              std::apply(op, vals);
              return Answer{};
            } else {
              return answerOf(std::apply(op, vals));
            }
          }};
}

}  // namespace rpcdetail

// A table entry for an operation; its parameter types decide how the page's
// arguments are decoded.
template <typename F>
binding bindCall(std::string name, F op) {
  return rpcdetail::makeBinding(std::move(name), std::function(std::move(op)));
}

// Runs one binding: decodes, invokes and maps the result. A fault escaping
// the decoding or the operation writes a crash entry and answers the
// internal-error text naming the call.
Answer callBinding(const binding& b, const std::vector<std::string>& args);

// Appends one entry to data/logs/crash.txt; silently drops it when the log
// cannot be written.
void logCrash(const std::string& name, const std::string& failure, const std::string& stack);

// The bridge script that defines __goResolve and one promise function per
// call name, calling transport (e.g. "window.__goCall").
std::string rpcShim(const std::vector<std::string>& names, const std::string& transport);

// Builds, once, the name map of a call table and runs page calls.
class Dispatcher {
 public:
  Dispatcher(App& app, std::vector<binding> table);

  // The call names in table order.
  const std::vector<std::string>& names() const { return names_; }

  // Entered on the window thread with the JSON array [name, number, [args]]
  // that the page passed to __goCall; starts a task for the call and
  // returns at once.
  void call(const std::string& request);

 private:
  App& app_;
  std::vector<binding> table_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, const binding*> byName_;
};

}  // namespace twk
