#pragma once
// Benchmark: measures the frame rate once and proposes the best quality level the device
// sustains. Created -> remembers the target frame rate, asks for 60, waits 4 s of game time,
// counts frames for 6 s, then OutputResult, restores the target and disables itself. The level
// goes to OnEndTest unchanged; nothing here applies it. Main thread.

#include <functional>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/task.h"

namespace Vantrel {

class Benchmark final : public torvo::Component {
 public:
  using EndTestDelegate = std::function<void(int level)>;
  struct Result {
    float _fps = 0.0f;
    int _qualityLevel = 0;
  };

  const char* type_name() const override { return "Benchmark"; }

  /// Progress of the measurement, 0..1 (process-wide, like the callback).
  static float Percent();
  /// Called with the chosen level when a measurement ends; empty: no call.
  static EndTestDelegate& OnEndTest();

  /// Thresholds, highest _fps first; data of the placed component (described as the arrays
  /// "_resultFps" and "_resultQualityLevels").
  std::vector<Result> _results;

  /// Waits `waitTime` seconds of game time, then starts counting.
  torvo::Task StartTest(float waitTime);
  /// The level of the first entry whose _fps is strictly below `fpsAvg` (0 when none); logs
  /// "[Benchmark.OutputResult] fpsAvg: <fps>, BestQualityLevel : <level>", restores the target
  /// frame rate and calls OnEndTest.
  void OutputResult(float fpsAvg);

  void OnCreate() override;
  void OnUpdate() override;

  double start_time() const { return _startTime; }

 private:
  int _oldFrameRate = -1;
  double _startTime = -1.0;  // game time; -1 while no measurement runs
  float _totalFrames = 0.0f;
};

}  // namespace Vantrel
