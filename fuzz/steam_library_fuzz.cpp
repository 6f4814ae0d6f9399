// Steam's library list and app manifest. The input is the text of
// libraryfolders.vdf, "\0", and the text of the game's manifest; the
// target puts both below a Steam root in a temporary folder that also holds
// a few game folders, and asks for the game's folder.
//
// Properties: the answer is empty or an existing folder below the
// "steamapps/common" folder of the root or of a library the list names; a
// manifest can never point the launcher at a folder outside its library's
// "common" folder (the game folder is where mods are unpacked and removed).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "fuzz_check.h"
#include "games/steam.h"

namespace fs = std::filesystem;

namespace {

using twk::fuzz::check;

const fs::path& world() {
  static const fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("twk-steam-fuzz-" + std::to_string(getpid()));
    fs::remove_all(r);
    for (const char* d : {"root/steamapps/common/Valheim", "root/steamapps/common/Game Dir", "lib2/steamapps/common/Valheim",
                          "root/steamapps/common/sub/deeper", "outside"}) {
      fs::create_directories(r / d);
    }
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("twk-steam-fuzz-" + std::to_string(getpid()))); });
    return r;
  }();
  return root;
}

void put(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string_view vdf = input.substr(0, split);
  std::string_view acf = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  // "@W@" in the input stands for the temporary world, so that library
  // paths can name its folders.
  auto place = [](std::string_view text) {
    std::string out(text);
    for (size_t at; (at = out.find("@W@")) != std::string::npos;) out.replace(at, 3, world().string());
    return out;
  };
  const fs::path root = world() / "root";
  std::string vdfText = place(vdf);
  std::string acfText = place(acf);
  put(root / "steamapps" / "libraryfolders.vdf", vdfText);
  put(root / "steamapps" / "appmanifest_892970.acf", acfText);
  put(world() / "lib2" / "steamapps" / "appmanifest_892970.acf", acfText);

  std::string got = twk::steamLibGameDir(root, "892970");
  if (got.empty()) return 0;

  fs::path dir(got);
  check(fs::is_directory(dir), "the answer is a folder", got);
  for (const auto& part : dir) check(part != "." && part != "..", "the answer holds no . or .. part", got);

  // The libraries, as the list names them (doubled backslashes stand for
  // one); the answer must lie in the "steamapps/common" folder of one.
  std::vector<std::string> libs{root.string()};
  static const RE2 pathRe(R"re("path"\s+"([^"]+)")re");
  re2::StringPiece rest(vdfText);
  for (std::string lib; RE2::FindAndConsume(&rest, pathRe, &lib);) {
    std::string one;
    for (size_t i = 0; i < lib.size(); ++i) {
      one += lib[i];
      if (lib[i] == '\\' && i + 1 < lib.size() && lib[i + 1] == '\\') ++i;
    }
    libs.push_back(one);
  }
  bool inside = false;
  for (const auto& lib : libs) {
    std::string common = (fs::path(lib) / "steamapps" / "common").string() + "/";
    if (got.size() > common.size() && got.starts_with(common)) inside = true;
  }
  check(inside, "the answer lies in a library's steamapps/common folder", got);
  return 0;
}
