#include "base/utf8.h"

namespace twk {

size_t decodeUtf8(std::string_view s, size_t at, char32_t& c) {
  if (at >= s.size()) return 0;
  auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  size_t len;
  char32_t v;
  if ((b >> 5) == 6) {
    len = 2;
    v = b & 0x1F;
  } else if ((b >> 4) == 14) {
    len = 3;
    v = b & 0x0F;
  } else if ((b >> 3) == 30) {
    len = 4;
    v = b & 0x07;
  } else {
    return 0;
  }
  if (at + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    auto cont = static_cast<unsigned char>(s[at + k]);
    if ((cont & 0xC0) != 0x80) return 0;
    v = (v << 6) | (cont & 0x3F);
  }
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  c = v;
  return len;
}

bool validUtf8(std::string_view s) {
  char32_t c;
  for (size_t i = 0; i < s.size();) {
    size_t len = decodeUtf8(s, i, c);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void putUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string mapRunes(std::string_view s, char32_t (*f)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t len = decodeUtf8(s, i, c);
    if (len == 0) {
      out += s[i++];
      continue;
    }
    putUtf8(out, f(c));
    i += len;
  }
  return out;
}

#ifdef _WIN32
std::wstring widen(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    size_t len = decodeUtf8(utf8, i, c);
    if (len == 0) {
      c = 0xFFFD;
      len = 1;
    }
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

std::string narrow(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    putUtf8(out, c);
  }
  return out;
}
#endif

}  // namespace twk
