#pragma once
// The GPU benchmarks' device: headless GLES 3 (llvmpipe in CI) of a given screen size; a run
// without one is skipped with the reason.

#include <benchmark/benchmark.h>

#include <memory>

#include "torvo/render/device.h"

inline std::shared_ptr<torvo::Device> HeadlessDevice(benchmark::State& state, int width, int height) {
  torvo::DeviceOptions o;
  o.type = torvo::DeviceType::kHeadless;
  o.width = width;
  o.height = height;
  auto device = torvo::CreateDevice(o);
  if (!device) state.SkipWithError(("no GLES device: " + device.status().detail()).c_str());
  return device.value_or(nullptr);
}
