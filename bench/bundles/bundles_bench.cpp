// The bundle registry's two heavy paths.
//
// 1. The load order of 200 bundles over a table of 5,000 bundles with 5 direct dependencies
//    each (target: under 5 ms), beside the same walk done on a plain vector for comparison.
//    The graph is tiered like a game's content: 4,000 leaf bundles (screens, roles) each use
//    5 of 800 shared bundles, which each use 5 of 195 base bundles, which each use 5 of the 5
//    core bundles and each other (cycles included); the table holds the breadth-first closures.
// 2. Loading 1,000 bundles of one 64 KiB asset each through ABDownLoader in synchronous mode,
//    against reading the same 1,000 files with plain read() into one reused buffer, and into
//    an owned string per file (what handing out 1,000 text assets costs at least). Compare the
//    medians' bytes_per_second; the target is 70 % of read().
//
//   bundles_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unordered_map>

#include "boot/shell_boot.h"
#include "bundles/ab_dl_manager.h"
#include "load_order_reference.h"
#include "read_whole_file.h"
#include "temp_folder.h"
#include "bundles/ab_down_loader.h"
#include "launch/asset_data_path.h"
#include "launch/shell_services.h"
#include "torvo/assets/bundle.h"
#include "torvo/core/world.h"

namespace {

using Strings = std::vector<std::string>;
using Table = std::unordered_map<std::string, Strings>;

// --- load order -------------------------------------------------------------------------------

struct OrderInput {
  Table closures;
  Strings paths;
};

const OrderInput& Order() {
  static const OrderInput input = [] {
    std::mt19937 rng(11);
    const int tiers[] = {4000, 800, 195, 5};
    std::vector<Strings> names(4);
    for (int t = 0; t < 4; ++t)
      for (int i = 0; i < tiers[t]; ++i) names[t].push_back("tier" + std::to_string(t) + "/bundle_" + std::to_string(i));
    Table direct;
    for (int t = 0; t < 4; ++t) {
      const Strings& below = t < 3 ? names[t + 1] : names[3];
      for (const auto& name : names[t]) {
        Strings deps;
        while (deps.size() < 5) {
          const std::string& d = below[rng() % below.size()];
          if (d != name && std::find(deps.begin(), deps.end(), d) == deps.end()) deps.push_back(d);
          if (t == 3 && deps.size() == 4) break;  // the core tier has only four others
        }
        direct[name] = deps;
      }
    }
    OrderInput out;
    for (const auto& [name, deps] : direct) out.closures[name] = ABDLManager::GetAllDependencies(name, direct);
    for (int i = 0; i < 200; ++i) {
      const int t = i < 150 ? 0 : 1;
      out.paths.push_back(names[t][rng() % names[t].size()]);
    }
    return out;
  }();
  return input;
}

void BM_LoadOrder200Of5000(benchmark::State& state) {
  ShellServices::Release();
  ABDLManager& manager = ABDLManager::GetInstance();
  manager.SetDependencies(Order().closures);
  std::size_t size = 0;
  for (auto _ : state) {
    auto order = manager.GetDependencies(Order().paths, true);
    size = order.size();
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["bundles"] = static_cast<double>(size);
  ShellServices::Release();
}
BENCHMARK(BM_LoadOrder200Of5000)->Unit(benchmark::kMillisecond);

// The walk on a std::vector with linear searches, moves and front insertions.
void BM_LoadOrder200Of5000PlainVector(benchmark::State& state) {
  Table table = Order().closures;
  for (auto _ : state) {
    Strings list = torvo::reference::LoadOrder(table, Order().paths);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_LoadOrder200Of5000PlainVector)->Unit(benchmark::kMillisecond);

// --- 1,000 bundles ------------------------------------------------------------------------------

constexpr int kBundles = 1000;
constexpr std::size_t kAssetBytes = 64 * 1024;

struct Folder {
  RemovedAtExit removed{{}};
  std::filesystem::path root;
  Strings paths;
  Strings files;
  std::uint64_t bytes = 0;
};

const Folder& Bundles() {
  static const Folder folder = [] {
    Folder f;
    f.root = std::filesystem::temp_directory_path() / ("torvo_bundles_bench_" + std::to_string(getpid()));
    f.removed = RemovedAtExit(f.root);
    std::filesystem::create_directories(f.root / "persistent");
    std::mt19937 rng(5);
    std::string bytes(kAssetBytes, '\0');
    for (int i = 0; i < kBundles; ++i) {
      for (auto& c : bytes) c = static_cast<char>('a' + rng() % 26);
      torvo::BundleWriter w;
      if (!w.Add("Assets/Bench/asset_" + std::to_string(i) + ".bytes", torvo::AssetType::kText, bytes)) std::abort();
      const std::string path = "bench/bundle_" + std::to_string(i);
      const auto file = f.root / ABDLManager::GetStringByMd5(path);
      if (!w.WriteTo(file)) std::abort();
      f.paths.push_back(path);
      f.files.push_back(file.string());
      f.bytes += std::filesystem::file_size(file);
    }
    return f;
  }();
  return folder;
}

// Reads every file whole; `own` copies each into a string of its own as well.
void ReadAllFiles(benchmark::State& state, bool own) {
  const Folder& f = Bundles();
  std::vector<char> buffer;
  for (auto _ : state) {
    Strings owned;
    if (own) owned.reserve(f.files.size());
    for (const auto& file : f.files) {
      const std::size_t done = bench::ReadWholeFile(file, buffer);
      if (own) owned.emplace_back(buffer.data(), done);
      benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::DoNotOptimize(owned.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

void BM_Read1000Files(benchmark::State& state) { ReadAllFiles(state, false); }
BENCHMARK(BM_Read1000Files)->Unit(benchmark::kMillisecond);
void BM_Read1000FilesIntoStrings(benchmark::State& state) { ReadAllFiles(state, true); }
BENCHMARK(BM_Read1000FilesIntoStrings)->Unit(benchmark::kMillisecond);

void BM_ABDownLoaderSync1000(benchmark::State& state) {
  const Folder& f = Bundles();
  torvo::World world;
  world.application().set_persistent_data_path((f.root / "persistent").string());
  ShellServices::Release();
  ShellBoot::Wire();
  AssetDataPath::SandPath() = f.root.string();
  AssetDataPath::IsAssetBundle() = true;
  AssetDataPath::IsHotFix() = false;
  for (const auto& p : f.paths) ABDLManager::GetInstance().DownLoader(p);  // the Lua host etc. once
  for (auto _ : state) {
    auto batch = ABDownLoader::Create(f.paths, "bench", false);
    batch->Load();
    if (batch->State() != DownLoaderState::Complete) state.SkipWithError("batch did not complete");
    state.PauseTiming();
    batch->UnLoad();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
  ShellServices::Release();
}
BENCHMARK(BM_ABDownLoaderSync1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
