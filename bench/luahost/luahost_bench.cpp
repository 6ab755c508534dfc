// The Lua host's two hot paths. A host frame (World::Step driving "LaunchUpdate" and
// "LaunchLateUpdate") with 1,000 frame timers running: long timers started from Lua, which every
// frame counts down (the target case, under 0.2 ms), and timers that re-arm themselves, which
// every frame fire 1,000 Lua callbacks and start 1,000 timers from Lua (the stress case).
// Deciphering a 32 MiB script bundle against a memcpy of it into a buffer already in use (target:
// at least half of memcpy's bandwidth): into a fresh string (ABDecryption), into a fresh Lua
// string from Lua (what the scripts call) and in the downloaded buffer itself (DecipherInPlace,
// what opening the script bundles does).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "boot/shell_boot.h"
#include "bundles/bundle_cipher.h"
#include "launch/asset_data_path.h"
#include "launch/shell_services.h"
#include "luahost/frame_manager.h"
#include "luahost/game_utils.h"
#include "luahost/total_manager.h"
#include "torvo/core/log.h"
#include "torvo/core/time.h"
#include "torvo/core/world.h"

namespace {

constexpr int kTimers = 1000;

std::filesystem::path FreshDir() {
  std::random_device rd;
  for (;;) {
    auto dir = std::filesystem::temp_directory_path() / ("torvo-bench-" + std::to_string(rd()));
    if (std::filesystem::create_directory(dir)) return dir;
  }
}

// The fixture game built once with the real packer; removed at exit.
struct Package {
  std::filesystem::path out = FreshDir();
  std::filesystem::path persistent = FreshDir();
  bool built = false;
  Package() {
    std::string project = std::string(TORVO_SOURCE_DIR) + "/tests/fixtures/luahost/project.json";
    std::string command = std::string("'") + TORVO_PACK_BINARY + "' build '" + project + "' --out '" +
                          out.string() + "' >/dev/null 2>&1";
    built = std::system(command.c_str()) == 0;
  }
  ~Package() {
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    std::filesystem::remove_all(persistent, ec);
  }
  static const Package& Get() {
    static Package package;
    return package;
  }
};

// A World on a virtual clock with a booted host; tears the host's singletons down afterwards.
class BootedHost {
 public:
  BootedHost() {
    torvo::Log::SetConsoleLevel(torvo::LogLevel::kError);
    const Package& package = Package::Get();
    world_ = std::make_unique<torvo::World>(clock_);
    world_->application().set_persistent_data_path(package.persistent.string());
    world_->application().set_platform(torvo::Platform::kWindows);
    world_->application().set_streaming_assets_path((package.out / "builtin").string());
    ShellBoot::Wire();
    AssetDataPath::GetInstance();
    host_ = TotalManager::GetInstance();
    for (int i = 0; i < 20 && !host_->Initialization(); ++i) Step();
  }
  ~BootedHost() {
    host_.reset();
    ShellServices::Release();
    world_.reset();
  }
  void Step() {
    clock_->Advance(1.0 / 30.0);
    world_->Step();
  }
  TotalManager& host() { return *host_; }

 private:
  std::shared_ptr<torvo::VirtualClock> clock_ = std::make_shared<torvo::VirtualClock>();
  std::unique_ptr<torvo::World> world_;
  std::shared_ptr<TotalManager> host_;
};

// Timers that re-arm: every callback starts a new one-frame timer from Lua, so each measured
// frame fires 1,000 Lua callbacks and starts 1,000 timers, the heaviest steady load.
const char* const kRearmingTimers = R"(
  fired = 0
  local function arm()
    fired = fired + 1
    Native.FrameTick(1, arm)
  end
  for i = 1, ... do Native.FrameTick(1, arm) end
)";

// Timers that outlive the run: each frame only counts them down.
const char* const kLongTimers = R"(
  fired = 0
  for i = 1, ... do Native.FrameTick(1000000000, function() fired = fired + 1 end) end
)";

void HostFrame(benchmark::State& bench, const char* timers) {
  if (!Package::Get().built) {
    bench.SkipWithError("torvo-pack could not build the fixture game");
    return;
  }
  BootedHost booted;
  TotalManager& host = booted.host();
  if (!host.Initialization()) {
    bench.SkipWithError("the host did not finish its start");
    return;
  }
  booted.Step();  // fires the one-frame timer the scripts start in LaunchStart
  torvo::lua::Ref arm = host.LuaEnv().Run(std::string("return function(...) ") + timers + " end", "timers",
                                          &host.ScriptEnv())
                            .at(0);
  arm.Call(kTimers);
  if (FrameManager::GetInstance().Count() != kTimers) {
    bench.SkipWithError("the timers did not start");
    return;
  }
  const int updated = host.ScriptEnv().Get<int>("framesUpdated");
  for (auto _ : bench) booted.Step();
  // The frames must really have run the scripts and kept every timer running.
  const auto frames = static_cast<int>(bench.iterations());
  if (host.ScriptEnv().Get<int>("framesUpdated") - updated != frames ||
      FrameManager::GetInstance().Count() != kTimers) {
    bench.SkipWithError("the frames did not drive the scripts and the timers");
  }
  bench.counters["fired_per_frame"] = host.ScriptEnv().Get<double>("fired") / frames;
}

void BM_HostFrame_RearmingTimers(benchmark::State& bench) { HostFrame(bench, kRearmingTimers); }
BENCHMARK(BM_HostFrame_RearmingTimers)->Unit(benchmark::kMicrosecond);

void BM_HostFrame_LongTimers(benchmark::State& bench) { HostFrame(bench, kLongTimers); }
BENCHMARK(BM_HostFrame_LongTimers)->Unit(benchmark::kMicrosecond);

constexpr std::size_t kBundleBytes = 32u << 20;

std::string RandomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  std::mt19937_64 rng(42);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  return bytes;
}

// The bundle key repeated from the first byte, one byte at a time.
bool DeciphersAsReference(const std::string& bundle) {
  const std::string& key = GameUtils::BundleKey();
  const std::string plain = GameUtils::ABDecryption(bundle, false);
  if (plain.size() != bundle.size()) return false;
  for (std::size_t i = 0; i < bundle.size(); ++i)
    if (plain[i] != static_cast<char>(bundle[i] ^ key[i % key.size()])) return false;
  return true;
}

void BM_ABDecryption32MiB(benchmark::State& bench) {
  GameUtils::SetKeys("HostFixtureBundleKey-0123456789AB", "HostAuth-01", "");
  const std::string bundle = RandomBytes(kBundleBytes);
  // Whole chunks, and a tail that ends inside a chunk and inside the key.
  if (!DeciphersAsReference(bundle) || !DeciphersAsReference(bundle.substr(0, kBundleBytes - 7))) {
    bench.SkipWithError("ABDecryption differs from the byte-wise reference");
    return;
  }
  for (auto _ : bench) {
    std::string plain = GameUtils::ABDecryption(bundle, false);
    benchmark::DoNotOptimize(plain.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBundleBytes));
}
BENCHMARK(BM_ABDecryption32MiB)->Unit(benchmark::kMillisecond);

// What the scripts pay: Native.GameUtils.ABDecryption from Lua, into a fresh Lua string. The
// strings of earlier rounds are collected outside the timed part.
void BM_ABDecryptionFromLua32MiB(benchmark::State& bench) {
  if (!Package::Get().built) {
    bench.SkipWithError("torvo-pack could not build the fixture game");
    return;
  }
  BootedHost booted;
  TotalManager& host = booted.host();
  GameUtils::SetKeys("HostFixtureBundleKey-0123456789AB", "HostAuth-01", "");
  const std::string bundle = RandomBytes(kBundleBytes);
  const torvo::lua::Ref maker =
      host.LuaEnv()
          .Run("return function(bundle) return function() plain = Native.GameUtils.ABDecryption(bundle, false) end end",
               "decipher", &host.ScriptEnv())
          .at(0);
  const auto decipher = maker.Call<torvo::lua::Ref>(bundle);
  decipher.Call();
  if (host.ScriptEnv().Get<std::string>("plain") != GameUtils::ABDecryption(bundle, false)) {
    bench.SkipWithError("the scripts' ABDecryption differs from the C++ one");
    return;
  }
  for (auto _ : bench) {
    bench.PauseTiming();
    host.LuaEnv().Run("plain = nil collectgarbage()", "collect", &host.ScriptEnv()).clear();
    bench.ResumeTiming();
    decipher.Call();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBundleBytes));
}
BENCHMARK(BM_ABDecryptionFromLua32MiB)->Unit(benchmark::kMillisecond);

void BM_DecipherInPlace32MiB(benchmark::State& bench) {
  GameUtils::SetKeys("HostFixtureBundleKey-0123456789AB", "HostAuth-01", "");
  const std::string bundle = RandomBytes(kBundleBytes);
  std::vector<std::uint8_t> bytes(bundle.begin(), bundle.end());
  BundleCipher::DecipherInPlace(bytes, false);
  if (std::string(bytes.begin(), bytes.end()) != GameUtils::ABDecryption(bundle, false)) {
    bench.SkipWithError("DecipherInPlace differs from ABDecryption");
    return;
  }
  for (auto _ : bench) {
    BundleCipher::DecipherInPlace(bytes, false);  // each pass undoes the one before
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBundleBytes));
}
BENCHMARK(BM_DecipherInPlace32MiB)->Unit(benchmark::kMillisecond);

// The bandwidth reference: a copy of the same buffer into one already allocated.
void BM_Memcpy32MiB(benchmark::State& bench) {
  const std::string bundle = RandomBytes(kBundleBytes);
  std::string copy(kBundleBytes, '\0');
  for (auto _ : bench) {
    std::memcpy(copy.data(), bundle.data(), kBundleBytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBundleBytes));
}
BENCHMARK(BM_Memcpy32MiB)->Unit(benchmark::kMillisecond);

// The floor of any operation that returns a fresh 32 MiB string: the copy's cost is mostly the
// kernel faulting in the new pages, which ABDecryption pays as well.
void BM_CopyToFreshString32MiB(benchmark::State& bench) {
  const std::string bundle = RandomBytes(kBundleBytes);
  for (auto _ : bench) {
    std::string copy = bundle;
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBundleBytes));
}
BENCHMARK(BM_CopyToFreshString32MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
