// Synchronising one large plain mod from a loopback server: throughput and
// how much the launcher's peak memory grows while it streams the archive to
// disk, checks it and unpacks it. The archive is held by the server in this
// process before the baseline is taken, and served in pieces, so the growth
// is the launcher's own.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "kinds/sync.h"
#include "memory_probe.h"
#include "server/conf.h"

namespace fs = std::filesystem;

namespace {

// A zip holding one stored file of random bytes (incompressible, so the
// archive is as large as asked).
std::string bigArchive(const fs::path& dir, size_t bytes) {
  std::string content(bytes, '\0');
  std::mt19937_64 rng(7);
  for (size_t i = 0; i + 8 <= bytes; i += 8) {
    uint64_t v = rng();
    std::memcpy(&content[i], &v, 8);
  }
  fs::path path = dir / "big.zip";
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
  zip_int64_t idx = zip_file_add(za, "Big/big.pak", src, ZIP_FL_ENC_UTF_8);
  zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  zip_close(za);
  return twk::readFile(path).value_or("");
}

void BM_SyncOneLargeMod(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  fs::path top = fs::temp_directory_path() / ("twk-bench-" + std::to_string(::getpid()));
  fs::create_directories(top / "game");
  // The game's own file keeps its folder when the mod is taken out again.
  std::ofstream(top / "game" / "game.pak") << "game";
  twk::setBaseDir(top);
  (void)twk::makeDirs(twk::dataDir(), twk::dataDirMode);
  twk::writeFileAtomic(twk::dataDir() / "settings.json",
                       R"({"lang":"en","gameDirs":{"4000":")" + (top / "game").string() + R"("}})");
  twk::loadSettings();

  const std::string archive = bigArchive(top, size);

  httplib::Server svr;
  svr.Get("/api/launcher/modfile", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(archive.size(), "application/zip",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               sink.write(archive.data() + offset, std::min<size_t>(length, 1 << 20));
                               return true;
                             });
  });
  int port = svr.bind_to_any_port("127.0.0.1");
  std::thread t([&] { svr.listen_after_bind(); });
  while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  twk::loadConf();
  (void)twk::setServer("http://127.0.0.1:" + std::to_string(port));

  twk::LGame game;
  game.id = "bench";
  game.steam = "4000";
  game.mods = {twk::LMod{"Big", "", std::string(32, 'b'), twk::sha256Hex(archive), static_cast<int64_t>(size)}};
  twk::LGame empty = game;
  empty.mods.clear();

  resetPeak();
  const long before = statusKiB("VmRSS");
  for (auto _ : state) {
    auto r = twk::syncMods(game, [](const nlohmann::json&) {});
    if (!r) {
      state.SkipWithError(r.error().text.c_str());
      break;
    }
    state.PauseTiming();
    (void)twk::syncMods(empty, [](const nlohmann::json&) {});  // take it out again
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_growth_KiB"] = static_cast<double>(statusKiB("VmHWM") - before);

  svr.stop();
  t.join();
  fs::remove_all(top);
}

}  // namespace

BENCHMARK(BM_SyncOneLargeMod)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
