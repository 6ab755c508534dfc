/*
 * Shows a frame rate counter with a few lines of content, or an on-screen log, in two text labels
 * on a canvas of their own. OnUpdate counts frames and works out the rate; OnLateUpdate then picks
 * one of the two displays, or hides both labels. AddContent and Log only store text, which appears
 * at the next OnLateUpdate. IsScreenLog decides which of them accepts input: Log works while it is
 * set, AddContent while it is not.
 */
#include "ui/fps.h"

#include <cmath>
#include <cstdio>

#include "launch/asset_data_path.h"
#include "torvo/core/world.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/rect_transform.h"

namespace {

constexpr int kLabelOrder = 32000;  // in front of the game's canvases

/// Seconds as the log shows them: "2", "1.5", "-0.3".
std::string Tenths(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", t);
  std::string s = buf;
  // Whole numbers lose their ".0", so 2.0 becomes "2". A small negative such as -0.04 prints as
  // "-0.0", is cut to "-0" here and becomes "0" on the next line.
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

/// Places `text` at (x, y, w, h) of the screen, measured from its top-left corner in pixels.
void Place(torvo::Text& text, float x, float y, float w, float h) {
  auto rt = torvo::RectTransform::Ensure(*text.object());
  // Both anchors and the pivot sit at the parent's top-left corner. Since y grows upwards there,
  // the downward distance is negated below: y = 40 becomes an anchored position of -40.
  rt->set_anchor_min({0.0f, 1.0f});
  rt->set_anchor_max({0.0f, 1.0f});
  rt->set_pivot({0.0f, 1.0f});
  rt->set_size_delta({std::max(0.0f, w), std::max(0.0f, h)});
  rt->set_anchored_position({x, -y});
}

}  // namespace

void FPS::OnStart() {
  _lastTime = world().time().realtime_since_startup();
  _frames = 0;
  MakeLabels();
}

// Does nothing while the labels are alive, so it can be called every frame. If they were
// destroyed, the next call builds a new set.
void FPS::MakeLabels() {
  if (_labels && !torvo::IsNull(_labels)) return;
  _labels = world().CreateObject("FPS Label");
  // Beside an FPS object that outlives scene loads, its labels do too.
  if (object()->scene() == &world().kept_scene()) world().KeepAcrossLoads(*_labels);
  auto canvas = _labels->AddComponent<torvo::Canvas>();
  canvas->sorting_order = kLabelOrder;
  auto label = [&](const char* name) {
    auto t = world().CreateObject(name, _labels.get())->AddComponent<torvo::Text>();
    t->set_font_size(30);
    t->set_color(torvo::Color(1.0f, 0.0f, 0.0f, 1.0f));
    t->raycast_target = false;  // a display, never in the way of a tap
    t->set_horizontal_overflow(torvo::HorizontalWrapMode::kWrap);
    return t;
  };
  _fpsText = label("Fps");
  // "fps:60.00" is wider than its 120 pixels at this size: shown whole rather than broken.
  _fpsText.Get()->set_horizontal_overflow(torvo::HorizontalWrapMode::kOverflow);
  _contentText = label("Content");
  // Hidden until OnLateUpdate has filled in and placed the texts.
  _labels->SetActive(false);
}

void FPS::OnUpdate() {
  ++_frames;
  const double now = world().time().realtime_since_startup();
  const double elapsed = now - _lastTime;
  // The rate is an average over a little more than half a second, in real time: 30 frames in 0.6 s
  // give 50. Until the first such span has passed, Fps keeps its earlier value.
  if (elapsed > 0.5) {
    Fps = static_cast<float>(_frames / elapsed);
    _frames = 0;
    _lastTime = now;
  }
}

namespace {
// Switches the object only when its state differs, since OnLateUpdate asks for the same state
// frame after frame.
void Show(torvo::SceneObject& labels, bool on) {
  if (labels.active_self() != on) labels.SetActive(on);
}
}  // namespace

void FPS::OnLateUpdate() {
  MakeLabels();
  auto fps = _fpsText.Get();
  auto content = _contentText.Get();
  if (!fps || !content) return;
  const auto& app = world().application();
  const float w = static_cast<float>(app.screen_width()), h = static_cast<float>(app.screen_height());
  if (IsScreenLog) {
    std::string all;
    // Walks the log backwards so the newest entry is at the top of the screen.
    for (auto it = _sLogs.rbegin(); it != _sLogs.rend(); ++it) all += *it + "\n";
    fps->set_text("");
    content->set_text(std::move(all));
    Place(*content, 10.0f, 10.0f, w, h);
    Show(*_labels, true);
  } else if (AssetDataPath::IsFps()) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "fps:%.2f", static_cast<double>(Fps));
    fps->set_text(buf);
    Place(*fps, 10.0f, 10.0f, 120.0f, 45.0f);
    content->set_text(_content);
    Place(*content, 10.0f, 40.0f, w - 10.0f, h - 40.0f);
    Show(*_labels, true);
  } else {
    Show(*_labels, false);
  }
}

std::string FPS::fps_label() const {
  auto t = _fpsText.Get();
  return t && _labels && _labels->active_self() ? t->text() : std::string();
}
std::string FPS::content_label() const {
  auto t = _contentText.Get();
  return t && _labels && _labels->active_self() ? t->text() : std::string();
}

// The labels live on a separate object, so disabling this component would otherwise leave them on
// screen.
void FPS::OnDisable() {
  if (_labels && !torvo::IsNull(_labels)) _labels->SetActive(false);
}

void FPS::OnDestroy() {
  if (_labels && !torvo::IsNull(_labels)) world().Destroy(_labels);
  _labels = nullptr;
}

void FPS::AddContent(const std::string& content) {
  if (IsScreenLog) return;
  // Drops the oldest line once kContentLines are held, then _content is rebuilt with line breaks
  // between the entries and none at the end.
  if (_contents.size() >= kContentLines) _contents.pop_front();
  _contents.push_back(content);
  _content.clear();
  for (std::size_t i = 0; i < _contents.size(); ++i) {
    if (i) _content += '\n';
    _content += _contents[i];
  }
}

// Can be called without any setup: it finds the object named "FPS", or creates it, and adds the
// component if it lacks one, so that something draws the entry.
void FPS::Log(const std::string& s) {
  if (!IsScreenLog) return;
  torvo::World& world = torvo::World::Current();
  auto holder = world.FindObject("FPS");
  if (!holder || !holder->GetComponent<FPS>()) {
    if (!holder) holder = world.CreateObject("FPS");
    holder->AddComponent<FPS>();
  }
  // Cuts the time down to tenths, where printing alone would round: 12.37 gives 12.3, not 12.4.
  // With the previous entry at 10.8, the message ends in "12.3差1.5", the second number being the
  // time since that entry.
  const double t = std::floor(world.time().realtime_since_startup() * 10.0) / 10.0;
  _sLogs.push_back(s + "," + Tenths(t) + "差" + Tenths(t - _sLastLogTime));
  _sLastLogTime = t;
  while (_sLogs.size() > kLogLines) _sLogs.pop_front();
}
