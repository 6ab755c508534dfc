// Many small GETs with a fixed number in flight, pumped by World::Step without frame pacing.
// Needs a static server: TORVO_WEB_BENCH_URL is the folder address ("http://127.0.0.1:8080/"),
// holding files "0.bin" .. "<n-1>.bin" of TORVO_WEB_BENCH_SIZE bytes (default 16384);
// TORVO_WEB_BENCH_FILES is n (default 2000). bench/io/run-web-bench.sh sets all this up.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "torvo/core/world.h"
#include "torvo/io/web_request.h"

namespace {

using namespace torvo;

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

void BM_WebGetFiles(benchmark::State& state) {
  const std::string base = Env("TORVO_WEB_BENCH_URL", "");
  const int files = std::atoi(Env("TORVO_WEB_BENCH_FILES", "2000").c_str());
  const std::size_t size = static_cast<std::size_t>(std::atol(Env("TORVO_WEB_BENCH_SIZE", "16384").c_str()));
  const auto in_flight = static_cast<std::size_t>(state.range(0));
  if (base.empty() || files <= 0) {
    state.SkipWithError("set TORVO_WEB_BENCH_URL (bench/io/run-web-bench.sh does)");
    return;
  }
  World world;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    int next = 0;
    int finished = 0;
    std::vector<std::shared_ptr<WebRequest>> slots(in_flight);
    for (auto& slot : slots)
      if (next < files) slot = WebRequest::Get(base + std::to_string(next++) + ".bin");
    while (finished < files) {
      world.Step();
      ++frames;
      for (auto& slot : slots) {
        if (!slot || !slot->done()) continue;
        if (!slot->ok() || slot->bytes().size() != size) {
          state.SkipWithError(("bad answer for " + slot->url() + ": " + slot->error()).c_str());
          return;
        }
        ++finished;
        slot = next < files ? WebRequest::Get(base + std::to_string(next++) + ".bin") : nullptr;
      }
    }
  }
  state.counters["files_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * files, benchmark::Counter::kIsRate);
  state.counters["frames_per_file"] = static_cast<double>(frames) / (static_cast<double>(state.iterations()) * files);
}
BENCHMARK(BM_WebGetFiles)->Arg(8)->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
