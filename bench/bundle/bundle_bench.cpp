// Opening a bundle of 1,000 text assets of 4 KiB and loading all of them, against reading the
// same file with plain read() from the page cache: once into one reused buffer (the bare I/O),
// and once followed by copying each asset's bytes into a string of its own (what any loader
// that hands out 1,000 owned text assets must do at least). Compare the medians'
// bytes_per_second; the target is 80 % of read().
//
//   bundle_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "read_whole_file.h"
#include "temp_folder.h"
#include "torvo/assets/bundle.h"

namespace {

constexpr int kAssets = 1000;
constexpr std::size_t kAssetBytes = 4096;

const std::filesystem::path& BundleFile() {
  static const RemovedAtExit file = [] {
    RemovedAtExit made(std::filesystem::temp_directory_path() / ("torvo_bundle_bench_" + std::to_string(getpid())));
    std::mt19937 rng(7);
    torvo::BundleWriter w;
    std::string bytes(kAssetBytes, '\0');
    for (int i = 0; i < kAssets; ++i) {
      for (auto& c : bytes) c = static_cast<char>('a' + rng() % 26);
      if (!w.Add("Assets/Bench/text_" + std::to_string(i) + ".bytes", torvo::AssetType::kText, bytes)) std::abort();
    }
    if (!w.WriteTo(made.path())) std::abort();
    return made;
  }();
  return file.path();
}

void BM_ReadWholeFile(benchmark::State& state) {
  const std::string path = BundleFile().string();
  std::vector<char> buffer;
  for (auto _ : state) {
    bench::ReadWholeFile(path, buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::filesystem::file_size(path));
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMicrosecond);

void BM_ReadWholeFileIntoStrings(benchmark::State& state) {
  const std::string path = BundleFile().string();
  auto bundle = torvo::AssetBundle::OpenFile(BundleFile()).value_or(nullptr);
  if (!bundle) std::abort();
  const auto entries = bundle->entries();
  bundle.reset();
  std::vector<char> buffer;
  for (auto _ : state) {
    bench::ReadWholeFile(path, buffer);
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const auto& e : entries) texts.emplace_back(buffer.data() + e.offset, e.size);
    benchmark::DoNotOptimize(texts.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::filesystem::file_size(path));
}
BENCHMARK(BM_ReadWholeFileIntoStrings)->Unit(benchmark::kMicrosecond);

void BM_OpenAndLoadAll(benchmark::State& state) {
  const auto& path = BundleFile();
  for (auto _ : state) {
    auto bundle = torvo::AssetBundle::OpenFile(path);
    if (!bundle) std::abort();
    auto assets = (*bundle)->LoadAllAssets().assets;
    if (assets.size() != kAssets) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(assets.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::filesystem::file_size(path));
}
BENCHMARK(BM_OpenAndLoadAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
