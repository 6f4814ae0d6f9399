// The BepInEx config reader and writer. The input is a config file text,
// optionally followed by "\0\0" and changed values ("key\1value" records
// separated by "\0"; the key names a setting of the file by its position).
//
// Properties:
// - Writing the values that were read leaves every line as it was, except
//   that a setting line is written in its normal form: the part before "="
//   without trailing blanks, " = ", the value, and the CR the line ended in.
// - Writing any values (without line breaks, as the save refuses those)
//   keeps the number of lines, leaves every other line byte for byte, and
//   reading the result back gives the same settings with the new values;
//   a value that would turn its line into a section header is not written.
// - Writing the same values again changes nothing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/bep_cfg.h"
#include "fuzz_check.h"

namespace {

using twk::fuzz::check;

constexpr std::string_view blanks = " \t\n\v\f\r";

std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1) out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

// The identity a line is written under, or nothing for lines that are not
// settings. Follows the sections as the writer sees them: settings before
// the first section count under the empty section name.
std::vector<std::optional<std::string>> lineIdentities(const std::vector<std::string_view>& ls) {
  std::vector<std::optional<std::string>> ids;
  std::string section;
  for (std::string_view line : ls) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == '#') {
      ids.emplace_back();
    } else if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = t.substr(1, t.size() - 2);
      ids.emplace_back();
    } else if (size_t eq = line.find('='); eq != std::string_view::npos) {
      ids.emplace_back(twk::cfgIdentity(section, trim(line.substr(0, eq))));
    } else {
      ids.emplace_back();
    }
  }
  return ids;
}

bool readsAsSection(std::string_view line) {
  std::string_view t = trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

std::string normalForm(std::string_view line, const std::string& value) {
  size_t eq = line.find('=');
  std::string_view before = line.substr(0, eq);
  size_t end = before.find_last_not_of(blanks);
  std::string out(end == std::string_view::npos ? std::string_view{} : before.substr(0, end + 1));
  out += " = ";
  out += value;
  if (!line.empty() && line.back() == '\r') out += '\r';
  return out;
}

void checkWrite(std::string_view text, const std::map<std::string, std::string>& vals) {
  std::string out = twk::setBepCfg(text, vals);
  auto in = lines(text);
  auto got = lines(out);
  check(got.size() == in.size(), "the writer keeps the number of lines", out);
  auto ids = lineIdentities(in);
  for (size_t i = 0; i < in.size(); ++i) {
    auto it = ids[i] ? vals.find(*ids[i]) : vals.end();
    if (it == vals.end()) {
      check(got[i] == in[i], "a line without a new value stays byte for byte", in[i]);
    } else if (readsAsSection(normalForm(in[i], it->second))) {
      check(got[i] == in[i], "a value that would make a section header is not written", got[i]);
    } else {
      check(got[i] == normalForm(in[i], it->second), "a rewritten line has the normal form", got[i]);
    }
  }

  // Read back: the same settings in the same order with the same comments,
  // the new values where one was given.
  auto before = twk::parseBepCfg(text);
  auto after = twk::parseBepCfg(out);
  check(after.size() == before.size(), "reading back gives as many settings", out);
  for (size_t i = 0; i < before.size(); ++i) {
    const auto& a = before[i];
    const auto& b = after[i];
    check(a.section == b.section && a.key == b.key, "reading back keeps section and key", b.key);
    check(a.desc == b.desc && a.type == b.type && a.def == b.def && a.choices == b.choices && a.multi == b.multi &&
              a.min == b.min && a.max == b.max,
          "reading back keeps the comments' record", b.key);
    auto it = vals.find(twk::cfgIdentity(a.section, a.key));
    bool unwritable = it != vals.end() && a.key.starts_with('[') && trim(it->second).ends_with(']');
    std::string_view want = it == vals.end() || unwritable ? std::string_view(a.value) : trim(it->second);
    check(b.value == want, "reading back gives the value written", b.value);
  }

  check(twk::setBepCfg(out, vals) == out, "writing the same values again changes nothing", out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find(std::string_view("\0\0", 2));
  std::string_view text = input.substr(0, split);

  auto entries = twk::parseBepCfg(text);

  // The values as read, written back.
  std::map<std::string, std::string> read;
  for (const auto& e : entries) read[twk::cfgIdentity(e.section, e.key)] = e.value;
  checkWrite(text, read);

  // Values of the input's own, as a member would type them.
  if (split != std::string_view::npos && !entries.empty()) {
    std::string_view rest = input.substr(split + 2);
    std::map<std::string, std::string> typed;
    while (!rest.empty()) {
      size_t end = rest.find('\0');
      std::string_view rec = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      size_t sep = rec.find('\1');
      if (sep == std::string_view::npos || sep == 0) continue;
      const auto& e = entries[static_cast<unsigned char>(rec[0]) % entries.size()];
      std::string value(rec.substr(sep + 1));
      // The save refuses line breaks before the writer sees them.
      if (value.find_first_of("\r\n") != std::string::npos) continue;
      typed[twk::cfgIdentity(e.section, e.key)] = value;
    }
    checkWrite(text, typed);
  }
  return 0;
}
