// A Valheim profile's synchronisation measured against what the machine can
// do at best, each figure printed beside its goal:
//
//   floor     a record of 60 deflated packages (one 5 MB pack, four of 30 to
//             60 MB, ten of 10 to 20 MB, many small ones; ~400 MB in all)
//             installed by syncTS from a loopback package host, and the same
//             archives fetched with curl and unpacked with `unzip -o`, one
//             after the other, from the same host in the same run.
//             TWK_BENCH_SCALE (default 1) scales every package's size.
//   uptodate  tsPlan of 100 installed packages; an up-to-date syncTS of 100
//             packages and 200 config files (no download, no request) beside
//             `sha256sum` over the same config files.
//   memory    the growth of peak resident memory while one large package
//             (--mem-mib, default 512) streams to disk and is installed.
//
// Usage: profile_sync_floor_bench [floor|uptodate|memory|all] [--mem-mib N]
// The archives are files served from disk in small pieces, so the memory
// figure is the launcher's own. Nothing here is a test.
#include <fcntl.h>
#include <httplib.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "configs/cfg_sync.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "profiles/profile_state.h"
#include "profiles/profile_sync.h"
#include "memory_probe.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a program (looked up in PATH) with its output thrown away; true when
// it exits with 0.
bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Content that deflates to about two thirds, like a mix of code, text and
// already packed assets: one 64 KiB block in four is random bytes, the
// others draw from sixteen letters.
void writeContent(const fs::path& path, size_t bytes, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::ofstream out(path, std::ios::binary);
  std::string block(64 << 10, '\0');
  for (size_t at = 0, n = 0; at < bytes; at += block.size(), ++n) {
    bool packed = n % 4 == 3;
    for (size_t i = 0; i + 8 <= block.size(); i += 8) {
      uint64_t v = rng();
      if (packed) {
        std::memcpy(&block[i], &v, 8);
      } else {
        for (int k = 0; k < 8; ++k) block[i + k] = static_cast<char>('a' + ((v >> (k * 4)) & 15));
      }
    }
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - at)));
  }
}

// Writes a deflated zip of entries (name in the archive, content size) whose
// content is staged in files beside it; answers the archive's size.
int64_t makeArchive(const fs::path& zipPath, const std::vector<std::pair<std::string, size_t>>& entries,
                    uint64_t seed) {
  fs::path stage = zipPath.string() + ".stage";
  fs::create_directories(stage);
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return -1;
  int n = 0;
  for (const auto& [name, size] : entries) {
    fs::path raw = stage / std::to_string(n++);
    if (name == "manifest.json") {
      std::ofstream(raw) << R"({"name":"Bench","version_number":"1.0.0","website_url":"","description":"","dependencies":[]})";
    } else {
      writeContent(raw, size, seed * 1000 + static_cast<uint64_t>(n));
    }
    zip_source_t* src = zip_source_file(za, raw.c_str(), 0, -1);
    zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
  }
  zip_close(za);
  fs::remove_all(stage);
  return static_cast<int64_t>(fs::file_size(zipPath));
}

// The entries of a Thunderstore package of about `bytes` unpacked: its
// manifest, readme and plug-in library, and assets of at most 16 MB each.
std::vector<std::pair<std::string, size_t>> packageEntries(const std::string& name, size_t bytes, bool pack) {
  std::vector<std::pair<std::string, size_t>> e;
  if (pack) {
    e = {{"manifest.json", 0},
         {"BepInExPack_Valheim/winhttp.dll", 25 << 10},
         {"BepInExPack_Valheim/doorstop_config.ini", 600},
         {"BepInExPack_Valheim/BepInEx/core/BepInEx.Preloader.dll", 200 << 10}};
    size_t rest = bytes > (300 << 10) ? bytes - (300 << 10) : 0;
    for (int i = 0; rest; ++i) {
      size_t one = std::min<size_t>(rest, 1 << 20);
      e.push_back({"BepInExPack_Valheim/unstripped_corlib/lib" + std::to_string(i) + ".dll", one});
      rest -= one;
    }
    return e;
  }
  e = {{"manifest.json", 0}, {"README.md", 3000}, {"plugins/" + name + ".dll", std::min<size_t>(bytes, 400 << 10)}};
  size_t rest = bytes > (400 << 10) ? bytes - (400 << 10) : 0;
  for (int i = 0; rest; ++i) {
    size_t one = std::min<size_t>(rest, 16 << 20);
    e.push_back({"plugins/assets/" + name + std::to_string(i) + ".assets", one});
    rest -= one;
  }
  return e;
}

// A loopback package host serving the files of one folder in 64 KiB pieces
// read from disk, counting its requests.
class Host {
 public:
  explicit Host(fs::path dir) : dir_(std::move(dir)) {
    svr_.Get(R"(/f/([A-Za-z0-9_.-]+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      fs::path path = dir_ / req.matches[1].str();
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        res.status = 404;
        return;
      }
      auto size = static_cast<size_t>(fs::file_size(path));
      res.set_content_provider(
          size, "application/zip",
          [fd](size_t offset, size_t length, httplib::DataSink& sink) {
            thread_local std::vector<char> buf(64 << 10);
            ssize_t n = ::pread(fd, buf.data(), std::min(length, buf.size()), static_cast<off_t>(offset));
            if (n <= 0) return false;
            sink.write(buf.data(), static_cast<size_t>(n));
            return true;
          },
          [fd](bool) { ::close(fd); });
    });
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Host() {
    svr_.stop();
    thread_.join();
  }
  std::string url(const std::string& file) const { return "http://127.0.0.1:" + std::to_string(port_) + "/f/" + file; }

  std::atomic<long> requests{0};

 private:
  fs::path dir_;
  httplib::Server svr_;
  int port_ = 0;
  std::thread thread_;
};

twk::LPkg pkg(const std::string& owner, const std::string& name, const std::string& url, int64_t size, bool pack) {
  twk::LPkg p;
  p.src = "thunderstore";
  p.owner = owner;
  p.name = name;
  p.version = "1.0.0";
  p.url = url;
  p.size = size;
  p.pack = pack;
  return p;
}

// A data root with a Valheim folder under top; package hosts on loopback
// may be used.
void setUp(const fs::path& top) {
  fs::create_directories(top / "valheim");
  twk::setBaseDir(top / "root");
  (void)twk::makeDirs(twk::dataDir(), twk::dataDirMode);
  (void)twk::writeFileAtomic(twk::dataDir() / "settings.json",
                             R"({"lang":"en","gameDirs":{"892970":")" + (top / "valheim").string() + R"("}})");
  twk::loadSettings();
  ::setenv("TWK_TEST_ANYURL", "1", 1);
}

void noEvents(const nlohmann::json&) {}

bool syncOrSay(const twk::LGame& game, const twk::ModEvents& events = noEvents) {
  auto r = twk::syncTS(game, events);
  if (!r) std::fprintf(stderr, "syncTS failed: %s\n", r.error().text.c_str());
  return static_cast<bool>(r);
}

// --- floor --------------------------------------------------------------------

void floorBench(const fs::path& top) {
  double scale = 1.0;
  if (const char* s = std::getenv("TWK_BENCH_SCALE")) scale = std::max(0.001, std::atof(s));
  auto mb = [scale](double m) { return static_cast<size_t>(m * scale * 1e6); };

  // 1 pack, 4 large, 10 medium and 45 small packages: about 400 MB packed.
  std::vector<size_t> sizes = {mb(5 / 0.68)};
  for (double m : {30, 40, 50, 60}) sizes.push_back(mb(m / 0.68));
  for (int i = 0; i < 10; ++i) sizes.push_back(mb((10 + i) / 0.68));
  std::mt19937 rng(11);
  for (int i = 0; i < 45; ++i) sizes.push_back(mb(std::uniform_real_distribution<double>(0.05, 3.0)(rng) / 0.68));

  fs::path files = top / "host";
  fs::create_directories(files);
  std::printf("floor: making 60 deflated archives (scale %.3g)...\n", scale);
  std::fflush(stdout);
  Host host(files);
  twk::LGame game;
  game.id = "bench-floor";
  int64_t total = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    bool pack = i == 0;
    std::string owner = pack ? "denikson" : "Bench";
    std::string name = pack ? "BepInExPack_Valheim" : "Pkg" + std::to_string(i);
    std::string file = owner + "-" + name + ".zip";
    int64_t size = makeArchive(files / file, packageEntries(name, sizes[i], pack), i + 1);
    total += size;
    game.ts.push_back(pkg(owner, name, host.url(file), size, pack));
  }
  std::printf("floor: %zu packages, %.1f MB packed\n", game.ts.size(), static_cast<double>(total) / 1e6);

  fs::path floorDir = top / "floor";
  std::vector<double> tSync, tFloor;
  for (int round = 0; round < 2; ++round) {
    fs::remove_all(twk::profileDir(game.id));
    fs::remove_all(floorDir);
    fs::create_directories(floorDir);
    ::sync();
    auto start = Clock::now();
    if (!syncOrSay(game)) return;
    tSync.push_back(msSince(start));

    ::sync();
    start = Clock::now();
    for (const auto& p : game.ts) {
      std::string key = p.owner + "-" + p.name;
      fs::path zip = floorDir / (key + ".zip");
      if (!run({"curl", "-s", "-S", "-f", "-o", zip.string(), p.url}) ||
          !run({"unzip", "-o", "-q", zip.string(), "-d", (floorDir / key).string()})) {
        std::fprintf(stderr, "floor: curl or unzip failed for %s\n", key.c_str());
        return;
      }
      fs::remove(zip);
    }
    tFloor.push_back(msSince(start));
    std::printf("floor: round %d  syncTS %.0f ms  curl+unzip %.0f ms\n", round + 1, tSync.back(), tFloor.back());
    std::fflush(stdout);
  }
  double s = *std::min_element(tSync.begin(), tSync.end()), f = *std::min_element(tFloor.begin(), tFloor.end());
  std::printf("floor: best syncTS %.0f ms (%.0f MB/s packed), best curl+unzip %.0f ms\n", s,
              static_cast<double>(total) / 1e3 / s, f);
  std::printf("floor: ratio syncTS / floor = %.2f   goal <= 1.0   %s\n", s / f, s / f <= 1.0 ? "met" : "NOT met");
  fs::remove_all(twk::profileDir(game.id));
  fs::remove_all(floorDir);
  fs::remove_all(files);
}

// --- up to date ---------------------------------------------------------------

// A BepInEx config of about `bytes`: settings with their comment lines.
std::string cfgText(int n, size_t bytes, std::mt19937& rng) {
  std::string t = "## Settings file was created by plugin Bench" + std::to_string(n) + " v1.0.0\r\n## Plugin GUID: bench." +
                  std::to_string(n) + "\r\n\r\n[General]\r\n\r\n";
  for (int i = 0; t.size() < bytes; ++i) {
    t += "## What setting " + std::to_string(i) + " does, in a sentence or two of plain words.\r\n";
    t += "# Setting type: Int32\r\n# Default value: " + std::to_string(i) + "\r\n";
    t += "# Acceptable value range: From 0 to 1000\r\nSetting" + std::to_string(i) + " = " + std::to_string(rng() % 1000) +
         "\r\n\r\n";
  }
  return t;
}

void upToDateBench(const fs::path& top) {
  fs::path files = top / "host";
  fs::create_directories(files);
  Host host(files);
  twk::LGame game;
  game.id = "bench-uptodate";
  for (int i = 0; i < 100; ++i) {
    bool pack = i == 0;
    std::string owner = pack ? "denikson" : "Bench";
    std::string name = pack ? "BepInExPack_Valheim" : "Small" + std::to_string(i);
    std::string file = owner + "-" + name + ".zip";
    int64_t size = makeArchive(files / file, packageEntries(name, pack ? 300 << 10 : 8 << 10, pack), 500 + i);
    game.ts.push_back(pkg(owner, name, host.url(file), size, pack));
  }

  // 200 config files in the profile, as the server would have written them.
  std::mt19937 rng(5);
  std::vector<std::string> cfgFiles;
  for (int i = 0; i < 200; ++i) {
    twk::LCfg c;
    c.name = (i % 10 == 0 ? "Bench" + std::to_string(i) + "/" : std::string()) + "bench." + std::to_string(i) + ".cfg";
    c.free = i % 3 != 0;
    fs::path path = twk::cfgPath(game.id, c.name);
    fs::create_directories(path.parent_path());
    size_t bytes = i % 20 == 0 ? 40000 : 800 + rng() % 8000;
    std::ofstream(path, std::ios::binary) << cfgText(i, bytes, rng);
    c.sha = twk::fileSHA(path);
    c.size = static_cast<int64_t>(fs::file_size(path));
    game.cfgs.push_back(c);
    cfgFiles.push_back(path.string());
  }
  if (!syncOrSay(game)) return;

  // tsPlan of the installed profile.
  std::vector<double> plan;
  for (int i = 0; i < 300; ++i) {
    auto start = Clock::now();
    auto p = twk::tsPlan(game);
    plan.push_back(msSince(start));
    if (!p.ready) {
      std::fprintf(stderr, "uptodate: tsPlan does not see the profile ready\n");
      return;
    }
  }
  double planMs = median(plan);
  std::printf("uptodate: tsPlan, 100 packages: median %.3f ms   goal < 2 ms   %s\n", planMs, planMs < 2 ? "met" : "NOT met");

  // An up-to-date syncTS: no request and no download may happen.
  long before = host.requests.load();
  int loads = 0;
  auto events = [&loads](const nlohmann::json& e) {
    if (e.value("step", "") == "load" || e.value("step", "") == "unpack") ++loads;
  };
  std::vector<double> sync;
  for (int i = 0; i < 50; ++i) {
    auto start = Clock::now();
    if (!syncOrSay(game, events)) return;
    sync.push_back(msSince(start));
  }
  if (host.requests.load() != before || loads) {
    std::printf("uptodate: an up-to-date syncTS made %ld requests and %d downloads\n", host.requests.load() - before, loads);
  }

  std::vector<std::string> sum = {"sha256sum"};
  sum.insert(sum.end(), cfgFiles.begin(), cfgFiles.end());
  std::vector<double> hash;
  for (int i = 0; i < 50; ++i) {
    auto start = Clock::now();
    if (!run(sum)) {
      std::fprintf(stderr, "uptodate: sha256sum failed\n");
      return;
    }
    hash.push_back(msSince(start));
  }
  double syncMs = median(sync), hashMs = median(hash);
  std::printf("uptodate: syncTS, 100 packages and 200 configs up to date: median %.2f ms (%ld requests)\n", syncMs,
              host.requests.load() - before);
  std::printf("uptodate: sha256sum over the same 200 configs: median %.2f ms\n", hashMs);
  std::printf("uptodate: ratio syncTS / sha256sum = %.2f   goal <= 1.2   %s\n", syncMs / hashMs,
              syncMs / hashMs <= 1.2 ? "met" : "NOT met");
  fs::remove_all(twk::profileDir(game.id));
  fs::remove_all(files);
}

// --- memory -------------------------------------------------------------------

void memoryBench(const fs::path& top, size_t mib) {
  fs::path files = top / "host";
  fs::create_directories(files);
  std::printf("memory: making a deflated package of %zu MiB...\n", mib);
  std::fflush(stdout);
  Host host(files);
  twk::LGame game;
  game.id = "bench-memory";
  int64_t packSize = makeArchive(files / "pack.zip", packageEntries("Pack", 5 << 20, true), 1);
  game.ts.push_back(pkg("denikson", "BepInExPack_Valheim", host.url("pack.zip"), packSize, true));
  twk::LGame packOnly = game;
  if (!syncOrSay(packOnly)) return;

  std::vector<std::pair<std::string, size_t>> entries = {{"manifest.json", 0}, {"plugins/Big.dll", 400 << 10}};
  // Assets as large as a real package's biggest, and one that fills the rest.
  size_t rest = (mib << 20) - (400 << 10);
  for (int i = 0; rest; ++i) {
    size_t one = std::min<size_t>(rest, 256 << 20);
    entries.push_back({"plugins/assets/big" + std::to_string(i) + ".assets", one});
    rest -= one;
  }
  int64_t bigSize = makeArchive(files / "big.zip", entries, 2);
  game.ts.push_back(pkg("Bench", "Big", host.url("big.zip"), bigSize, false));

  // Memory freed while the archives were made goes back to the system, so
  // the launcher cannot grow into it unseen.
  ::sync();
  ::malloc_trim(0);
  resetPeak();
  const long before = statusKiB("VmRSS");
  auto start = Clock::now();
  if (!syncOrSay(game)) return;
  double ms = msSince(start);
  long growKiB = statusKiB("VmHWM") - before;
  std::printf("memory: %zu MiB unpacked (%.0f MiB packed) synchronised in %.0f ms\n", mib,
              static_cast<double>(bigSize) / (1 << 20), ms);
  std::printf("memory: peak resident growth %.1f MiB   goal < 16 MiB   %s\n", growKiB / 1024.0,
              growKiB < 16 * 1024 ? "met" : "NOT met");
  fs::remove_all(twk::profileDir(game.id));
  fs::remove_all(files);
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = "all";
  size_t mib = 512;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mem-mib" && i + 1 < argc) {
      mib = static_cast<size_t>(std::max(1, std::atoi(argv[++i])));
    } else if (a == "floor" || a == "uptodate" || a == "memory" || a == "all") {
      what = a;
    } else {
      std::fprintf(stderr, "usage: %s [floor|uptodate|memory|all] [--mem-mib N]\n", argv[0]);
      return 2;
    }
  }
  fs::path top = fs::temp_directory_path() / ("twk-bench-floor-" + std::to_string(::getpid()));
  setUp(top);
  if (what == "all" || what == "floor") floorBench(top);
  if (what == "all" || what == "uptodate") upToDateBench(top);
  if (what == "all" || what == "memory") memoryBench(top, mib);
  fs::remove_all(top);
  return 0;
}
