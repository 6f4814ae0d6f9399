#pragma once
// Reading records from JSON objects field by field.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace twk {

// Copies one key of a JSON object into its field. A missing key or a null
// keeps the zero value; any other value must convert, or nlohmann's type
// error is thrown. A value that is not an object at all is as wrong as a key
// of the wrong type and throws the same error.
//
// A number that the integer field cannot hold (1e300, a negative number for
// an unsigned field, a value above the largest) throws the same error:
// nlohmann would convert it unchecked, and converting an out-of-range
// floating-point number to an integer is undefined.
template <typename T>
void takeField(const nlohmann::json& j, const char* key, T& field) {
  const auto& o = j.get_ref<const nlohmann::json::object_t&>();
  auto it = o.find(key);
  if (it == o.end() || it->second.is_null()) return;
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    const nlohmann::json& v = it->second;
    bool fits = true;
    if (v.is_number_float()) {
      double d = v.get<double>();
      // Both bounds are powers of two and so exact as doubles.
      fits = d >= static_cast<double>(std::numeric_limits<T>::min()) &&
             d < std::ldexp(1.0, std::numeric_limits<T>::digits);
    } else if (v.is_number_unsigned()) {
      fits = v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max());
    } else if (v.is_number_integer()) {
      // Only negative numbers are stored as signed.
      int64_t n = v.get<int64_t>();
      if constexpr (std::is_signed_v<T>) {
        fits = sizeof(T) >= sizeof(int64_t) || n >= static_cast<int64_t>(std::numeric_limits<T>::min());
      } else {
        fits = false;
      }
    }
    if (!fits) throw nlohmann::json::type_error::create(302, std::string("number out of range for ") + key, &v);
  }
  it->second.get_to(field);
}

}  // namespace twk
