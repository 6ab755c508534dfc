#pragma once
// The event system: pointer input at screen positions (origin bottom-left, pixels) turned into
// UI events on the objects under the pointer, found by ray casts through the graphics of every
// canvas; plus selection, submit and move. Events are delivered synchronously, on the main
// thread, while the input call runs.
//
// Delivery: a component receives an event kind by implementing that kind's handler interface
// below. ExecuteEvent delivers to the components of one object; ExecuteHierarchy walks up from
// an object to the first one with a handler for the kind. The player's window and its input
// scripts (torvo/ui/input_script.h) hand their PointerInput events to Feed; tests use the same
// calls or ExecuteEvent.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/core/pointer_input.h"
#include "torvo/core/scene_object.h"

namespace torvo {

class Canvas;
class EventSystem;
class Graphic;

/// One ray-cast hit. Hits come nearest (topmost) first.
struct RaycastResult {
  std::shared_ptr<SceneObject> object;
  std::shared_ptr<Graphic> graphic;
  Canvas* canvas = nullptr;  // valid while `graphic` lives
  int sorting_order = 0;
  int depth = 0;  // draw index under the root canvas
  Vec2 screen_position{0.0f};
  bool valid() const { return object != nullptr; }
};

class BaseEventData {
 public:
  virtual ~BaseEventData() = default;
  EventSystem* event_system = nullptr;
  /// Set by a handler to say it consumed the event; the system does not consult it.
  bool used = false;
};

/// Navigation direction of a move event.
enum class MoveDirection { kLeft, kUp, kRight, kDown, kNone };

class AxisEventData : public BaseEventData {
 public:
  Vec2 move_vector{0.0f};
  MoveDirection move_dir = MoveDirection::kNone;
};

class PointerEventData : public BaseEventData {
 public:
  int pointer_id = 0;
  Vec2 position{0.0f};
  Vec2 delta{0.0f};
  Vec2 press_position{0.0f};
  Vec2 scroll_delta{0.0f};
  /// 1 for a single click; 2 (and up) when the same object was pressed again within
  /// EventSystem::kDoubleClickTime of real time (a press exactly that long after counts).
  int click_count = 0;
  /// Real seconds since start of the last press.
  double click_time = -1.0;
  bool eligible_for_click = false;
  /// Between a press and its release, wherever they land (also on nothing).
  bool pressed = false;
  bool dragging = false;
  bool use_drag_threshold = true;
  std::shared_ptr<SceneObject> pointer_enter;
  std::shared_ptr<SceneObject> pointer_press;
  std::shared_ptr<SceneObject> raw_pointer_press;
  std::shared_ptr<SceneObject> last_press;
  std::shared_ptr<SceneObject> pointer_drag;
  RaycastResult pointer_current_raycast;
  RaycastResult pointer_press_raycast;
  std::vector<std::shared_ptr<SceneObject>> hovered;
  bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
};

enum class EventKind : std::uint8_t {
  kPointerEnter, kPointerExit, kPointerDown, kPointerUp, kPointerClick,
  kBeginDrag, kDrag, kEndDrag, kDrop, kScroll,
  kSelect, kUpdateSelected, kDeselect, kMove, kSubmit,
};

// --- handler interfaces: implemented by components -------------------------------------------
class PointerEnterHandler { public: virtual ~PointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
class PointerExitHandler { public: virtual ~PointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
class PointerDownHandler { public: virtual ~PointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
class PointerUpHandler { public: virtual ~PointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
class PointerClickHandler { public: virtual ~PointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
class BeginDragHandler { public: virtual ~BeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
class DragHandler { public: virtual ~DragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
class EndDragHandler { public: virtual ~EndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
class DropHandler { public: virtual ~DropHandler() = default; virtual void OnDrop(PointerEventData& e) = 0; };
class ScrollHandler { public: virtual ~ScrollHandler() = default; virtual void OnScroll(PointerEventData& e) = 0; };
class SelectHandler { public: virtual ~SelectHandler() = default; virtual void OnSelect(BaseEventData& e) = 0; };
class UpdateSelectedHandler { public: virtual ~UpdateSelectedHandler() = default; virtual void OnUpdateSelected(BaseEventData& e) = 0; };
class DeselectHandler { public: virtual ~DeselectHandler() = default; virtual void OnDeselect(BaseEventData& e) = 0; };
class MoveHandler { public: virtual ~MoveHandler() = default; virtual void OnMove(AxisEventData& e) = 0; };
class SubmitHandler { public: virtual ~SubmitHandler() = default; virtual void OnSubmit(BaseEventData& e) = 0; };

/// Whether an active, enabled component of `object` handles `kind`.
bool HasHandler(const SceneObject& object, EventKind kind);
/// Delivers to every active, enabled handler of `kind` on `object` only. Pointer kinds need
/// PointerEventData and kMove needs AxisEventData: other data is refused with an error line.
/// True when at least one handler ran.
bool ExecuteEvent(SceneObject& object, EventKind kind, BaseEventData& data);
/// The object itself or its nearest parent with a handler for `kind`; null when none.
std::shared_ptr<SceneObject> GetEventHandler(SceneObject* object, EventKind kind);
/// Delivers to GetEventHandler(object, kind); returns that object, or null.
std::shared_ptr<SceneObject> ExecuteHierarchy(SceneObject* object, EventKind kind, BaseEventData& data);

class EventSystem final : public Component {
 public:
  /// Two presses of the same object within this many real seconds make a double click.
  static constexpr double kDoubleClickTime = 0.3;

  const char* type_name() const override { return "EventSystem"; }
  void OnEnable() override;
  void OnDisable() override;
  /// Sends kUpdateSelected to the selected object.
  void OnUpdate() override;

  /// The most recently enabled event system that is still enabled; null when none.
  static EventSystem* current();

  /// Pixels a press must move before a drag begins.
  float pixel_drag_threshold = 10.0f;

  /// Every graphic hit at `position` (screen pixels), nearest first: higher sorting order first,
  /// then later draw order. Skips graphics with raycast_target off, under a canvas group that
  /// blocks nothing, or outside a rectangle mask above them.
  std::vector<RaycastResult> RaycastAll(Vec2 position);

  // --- pointer input (pixels, origin bottom-left) ----------------------------------------------
  void PointerDown(Vec2 position, int pointer_id = 0);
  void PointerMove(Vec2 position, int pointer_id = 0);
  void PointerUp(Vec2 position, int pointer_id = 0);
  /// A press and release at the same place.
  void Click(Vec2 position, int pointer_id = 0);
  void Scroll(Vec2 position, Vec2 delta, int pointer_id = 0);
  /// One device or script event: PointerDown, PointerMove, PointerUp or Scroll by its kind.
  void Feed(const PointerInput& input);
  /// The pointer's data (made on first use); valid until the event system is destroyed.
  PointerEventData& pointer(int pointer_id = 0);

  // --- selection and navigation ------------------------------------------------------------
  const std::shared_ptr<SceneObject>& selected() const { return selected_; }
  /// Deselects the old object, selects the new one (null clears the selection).
  void SetSelectedGameObject(std::shared_ptr<SceneObject> object);
  void SendSubmit();
  void SendMove(Vec2 direction);

 private:
  void Hover(PointerEventData& e, const std::shared_ptr<SceneObject>& over);
  void ProcessMove(PointerEventData& e, Vec2 position);
  RaycastResult Raycast(PointerEventData& e);

  std::map<int, PointerEventData> pointers_;
  std::shared_ptr<SceneObject> selected_;
  bool selecting_ = false;
};

}  // namespace torvo
