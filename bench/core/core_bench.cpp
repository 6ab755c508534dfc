// World::Step cost per component with an empty per-frame hook, and per resumed staged task.
#include <benchmark/benchmark.h>

#include <memory>

#include "torvo/core/world.h"

namespace {

using namespace torvo;

// Both benchmarks fill a world on a virtual clock with n equal items, then time only a clock
// advance and World::Step per iteration. One puts a component with a trivial hook on each of n
// objects, the other starts n endless tasks on one component.
class Empty : public Component {
 public:
  void OnUpdate() override { benchmark::ClobberMemory(); }
};

class Host : public Component {};

void BM_StepEmptyComponents(benchmark::State& state) {
  auto clock = std::make_shared<VirtualClock>();
  World world(clock);
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) world.CreateObject("o")->AddComponent<Empty>();
  // A first step runs untimed, so whatever only the first frame does stays out of the figures.
  world.Step();
  for (auto _ : state) {
    clock->Advance(1.0 / 60.0);
    world.Step();
  }
  state.SetItemsProcessed(state.iterations() * n);
  // The inverted rate is seconds per component: 100 frames of 10,000 in 0.02 s give 20 ns.
  state.counters["ns_per_component"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepEmptyComponents)->Arg(10000);

// Never returns, so the same n tasks stay waiting from frame to frame.
Task Forever() {
  for (;;) co_await NextFrame{};
}

void BM_ResumeNextFrameTasks(benchmark::State& state) {
  auto clock = std::make_shared<VirtualClock>();
  World world(clock);
  auto host = world.CreateObject("host")->AddComponent<Host>();
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) host->StartTask(Forever());
  world.Step();
  for (auto _ : state) {
    clock->Advance(1.0 / 60.0);
    world.Step();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_task"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResumeNextFrameTasks)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
