// Synchronising a Valheim profile with one large Thunderstore package from a
// loopback package host: throughput and how much the launcher's peak memory
// grows while the package streams to disk and is installed. The archives are
// held by the server in this process before the baseline is taken, and
// served in pieces, so the growth is the launcher's own.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "profiles/profile_sync.h"
#include "server/conf.h"
#include "memory_probe.h"

namespace fs = std::filesystem;

namespace {

// A zip of stored entries (name, content); random content does not shrink.
std::string archive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, content] : entries) {
    // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
    // zip_close, so entries must stay alive and unchanged until then.
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  zip_close(za);
  // The file is complete only after the close above; an unreadable one gives an empty string.
  return twk::readFile(path).value_or("");
}

// The fixed seed gives the same bytes on each run. Only whole groups of 8 are filled, so a size of
// 20 would leave its last 4 bytes zero.
std::string randomBytes(size_t bytes) {
  std::string content(bytes, '\0');
  std::mt19937_64 rng(7);
  for (size_t i = 0; i + 8 <= bytes; i += 8) {
    uint64_t v = rng();
    std::memcpy(&content[i], &v, 8);
  }
  return content;
}

twk::LPkg pkg(const std::string& owner, const std::string& name, const std::string& url, size_t size, bool pack) {
  twk::LPkg p;
  p.src = "thunderstore";
  p.owner = owner;
  p.name = name;
  p.version = "1.0.0";
  p.url = url;
  p.size = static_cast<int64_t>(size);
  p.pack = pack;
  return p;
}

// Only the large package is measured: the pack is installed before the baseline, then an iteration
// adds Big with the timer running and removes it with the timer paused.
void BM_ProfileSyncLargePackage(benchmark::State& state) {
  // The argument counts MiB: 64 becomes 67108864 bytes.
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  fs::path top = fs::temp_directory_path() / ("twk-bench-prof-" + std::to_string(::getpid()));
  fs::create_directories(top / "valheim");
  twk::setBaseDir(top);
  (void)twk::makeDirs(twk::dataDir(), twk::dataDirMode);
  (void)twk::writeFileAtomic(twk::dataDir() / "settings.json",
                             R"({"lang":"en","gameDirs":{"892970":")" + (top / "valheim").string() + R"("}})");
  // Reads the file just written, so it has to come after it.
  twk::loadSettings();
  // The package host is a plain loopback server.
  ::setenv("TWK_TEST_ANYURL", "1", 1);

  const std::string packZip = archive(top / "pack.zip", {{"Pack/winhttp.dll", "proxy"},
                                                         {"Pack/BepInEx/core/BepInEx.Preloader.dll", "preloader"}});
  const std::string bigZip = archive(top / "big.zip", {{"plugins/Big.dll", randomBytes(size)}});

  httplib::Server svr;
  // The handler keeps a reference, not a copy, so it needs a string that outlives the server; a
  // temporary would dangle.
  auto serve = [](const std::string& bytes) {
    return [&bytes](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(bytes.size(), "application/zip",
                               [&bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Sends at most 1 MiB per call; httplib calls again with the
                                 // advanced offset until the whole size is sent.
                                 sink.write(bytes.data() + offset, std::min<size_t>(length, 1 << 20));
                                 return true;
                               });
    };
  };
  svr.Get("/pack.zip", serve(packZip));
  svr.Get("/big.zip", serve(bigZip));
  // Binding comes before listening because the package URLs below need the port the system picked.
  int port = svr.bind_to_any_port("127.0.0.1");
  std::thread t([&] { svr.listen_after_bind(); });
  while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string host = "http://127.0.0.1:" + std::to_string(port);

  twk::LGame game;
  game.id = "bench";
  // Big must stay last, since packOnly is made by dropping the final element.
  game.ts = {pkg("denikson", "BepInExPack_Valheim", host + "/pack.zip", packZip.size(), true),
             pkg("Bench", "Big", host + "/big.zip", bigZip.size(), false)};
  twk::LGame packOnly = game;
  packOnly.ts.pop_back();
  (void)twk::syncTS(packOnly, [](const nlohmann::json&) {});

  // Comes after the pack's installation, so that work does not count towards the peak.
  resetPeak();
  const long before = statusKiB("VmRSS");
  for (auto _ : state) {
    auto r = twk::syncTS(game, [](const nlohmann::json&) {});
    if (!r) {
      // The loop must be left after this call; the clean-up below still runs.
      state.SkipWithError(r.error().text.c_str());
      break;
    }
    state.PauseTiming();
    (void)twk::syncTS(packOnly, [](const nlohmann::json&) {});  // take it out again
    state.ResumeTiming();
  }
  // Counts the content size: 3 iterations at 64 MiB make 201326592 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_growth_KiB"] = static_cast<double>(statusKiB("VmHWM") - before);

  // Ends the blocking listen call; without it the join would never return.
  svr.stop();
  t.join();
  fs::remove_all(top);
}

}  // namespace

// Wall-clock time is used because the server's share of the work runs on other threads.
BENCHMARK(BM_ProfileSyncLargePackage)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
