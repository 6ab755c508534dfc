/*
 * Measures the average frame rate over about six seconds, after a four second wait, and picks a
 * quality level from it. OnCreate sets the frame rate target to 60 and starts the StartTest task,
 * whose end sets _startTime. From then on OnUpdate counts frames and publishes the progress, until
 * OutputResult restores the old target and reports the level.
 */
#include "graphics/quality/benchmark.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "quality_state.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"

namespace Vantrel {

using detail::QualityState;

float Benchmark::Percent() { return QualityState::Get().benchmark_percent; }
Benchmark::EndTestDelegate& Benchmark::OnEndTest() { return QualityState::Get().on_end_test; }

void Benchmark::OnCreate() {
  auto& time = world().time();
  _oldFrameRate = time.target_frame_rate();
  time.set_target_frame_rate(60);
  StartTask(StartTest(4.0f));
}

torvo::Task Benchmark::StartTest(float waitTime) {
  co_await torvo::WaitSeconds{waitTime};
  _startTime = world().time().time();
  _totalFrames = 0.0f;
}

void Benchmark::OnUpdate() {
  if (_startTime < 0.0) return;
  _totalFrames += 1.0f;
  const double elapsed = world().time().time() - _startTime;
  const float percent = static_cast<float>(std::min(elapsed / 6.0, 1.0));
  QualityState::Get().benchmark_percent = percent;
  if (percent < 1.0f) return;
  OutputResult(static_cast<float>(_totalFrames / elapsed));
  _startTime = -1.0;
  set_enabled(false);
}

void Benchmark::OutputResult(float fpsAvg) {
  int level = 0;
  // The first entry below the average wins, so the table's order matters: at 40 fps, entries of 50
  // and then 30 give the second; no match leaves 0.
  for (const Result& r : _results)
    if (r._fps < fpsAvg) {
      level = r._qualityLevel;
      break;
    }
  char fps[32];
  const auto end = std::to_chars(fps, fps + sizeof fps, fpsAvg).ptr;  // shortest form: "40", "39.5"
  torvo::Log::Info("[Benchmark.OutputResult] fpsAvg: " + std::string(fps, end) +
                   ", BestQualityLevel : " + std::to_string(level));
  world().time().set_target_frame_rate(_oldFrameRate);
  // A copy: the callback may replace itself.
  if (auto done = OnEndTest()) done(level);
}

}  // namespace Vantrel
