#pragma once
// FPS: the frame-rate and log display. It measures the frame rate over half-second windows of
// real time and, with the build setting IsFps, shows "fps:" and the lines given to AddContent
// in red in the top-left corner. With IsScreenLog it shows the lines of FPS::Log instead (timed
// lines for tracing start-up on a device), newest first. The labels are an overlay canvas of
// their own ("FPS Label", drawn in front of every other canvas) made when the component starts
// and destroyed with it. Main thread.

#include <deque>
#include <memory>
#include <string>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/scene_object.h"
#include "torvo/ui/text.h"

class FPS final : public torvo::Component {
 public:
  const char* type_name() const override { return "FPS"; }
  void OnStart() override;
  /// Counts the frame; every half second of real time the rate is measured again.
  void OnUpdate() override;
  /// Draws the labels (the frame's work is done by then).
  void OnLateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

  /// Frames per second of the last measurement.
  float Fps = 0.0f;
  /// Screen-log mode: FPS::Log collects lines, AddContent is ignored.
  static inline bool IsScreenLog = false;
  /// At most this many content lines are shown.
  static constexpr std::size_t kContentLines = 26;
  /// At most this many screen-log lines are kept.
  static constexpr std::size_t kLogLines = 100;

  /// Appends a line to the content (oldest dropped past kContentLines). Ignored in screen-log mode.
  void AddContent(const std::string& content);
  /// Screen-log mode only: makes sure a scene object "FPS" with this component exists and
  /// appends s + "," + t + "差" + (t - previous t), t being real seconds since start in tenths.
  /// Needs a live World.
  static void Log(const std::string& s);

  const std::deque<std::string>& content() const { return _contents; }
  /// The joined content, as shown.
  const std::string& content_text() const { return _content; }
  static const std::deque<std::string>& logs() { return _sLogs; }
  /// The label texts as drawn this frame (empty when nothing is shown).
  std::string fps_label() const;
  std::string content_label() const;

 private:
  void MakeLabels();

  static inline std::deque<std::string> _sLogs;
  static inline double _sLastLogTime = 0.0;
  std::deque<std::string> _contents;
  std::string _content;
  double _lastTime = 0.0;
  int _frames = 0;
  std::shared_ptr<torvo::SceneObject> _labels;
  torvo::Handle<torvo::Text> _fpsText;
  torvo::Handle<torvo::Text> _contentText;
};
