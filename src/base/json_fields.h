#pragma once
// Reading records from JSON objects field by field.
#include <nlohmann/json.hpp>

namespace twk {

// Copies one key of a JSON object into its field. A missing key or a null
// keeps the zero value; any other value must convert, or nlohmann's type
// error is thrown. A value that is not an object at all is as wrong as a key
// of the wrong type and throws the same error.
template <typename T>
void takeField(const nlohmann::json& j, const char* key, T& field) {
  const auto& o = j.get_ref<const nlohmann::json::object_t&>();
  auto it = o.find(key);
  if (it == o.end() || it->second.is_null()) return;
  it->second.get_to(field);
}

}  // namespace twk
