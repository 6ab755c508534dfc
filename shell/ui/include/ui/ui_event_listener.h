#pragma once
// UIEventListener: how the scripts hear pointer, drag, selection and scroll events of any UI
// element: one callback per event kind, assigned directly. With IsPassEvent it also passes
// presses and clicks on to what lies beneath it, with IsPassDragEvent begin-drags and drags, so
// that a transparent overlay can react to a touch without swallowing it.
//
// Passing on: the hits under the pointer are walked nearest first; a hit is skipped when it is
// the listener's own object, a listener passing that kind of event itself, or a listener already
// passing this event (so stacked passers never hand an event back and forth). From the first
// other hit the event goes to the nearest object upwards (the hit or a parent) that handles it,
// never back to a passing listener; a hit whose nearest handler is one is skipped too. A click
// is delivered once: as a pointer click to a handler of clicks, or else as a submit to a handler
// of submits, never both, so a target that handles both is not activated twice.
//
// Derived from the toolkit's event trigger; the trigger's own entries are not run. Main thread.

#include <functional>
#include <memory>

#include "torvo/ui/event_system.h"
#include "torvo/ui/event_trigger.h"

class UIEventListener final : public torvo::EventTrigger {
 public:
  /// Receives the listener's scene object.
  using VoidDelegate = std::function<void(const std::shared_ptr<torvo::SceneObject>&)>;
  /// Receives the scene object and the pointer's event data (valid during the call only).
  using VectorDelegate = std::function<void(const std::shared_ptr<torvo::SceneObject>&, const torvo::PointerEventData&)>;

  const char* type_name() const override { return "UIEventListener"; }

  /// The listener on `go`, added when it has none; null for a null or destroyed object.
  static std::shared_ptr<UIEventListener> Get(const std::shared_ptr<torvo::SceneObject>& go);

  VoidDelegate onClick;
  /// With onClick, for a click whose click count is 2.
  VoidDelegate onDoubleClick;
  VectorDelegate onDown;
  VoidDelegate onEnter;
  VoidDelegate onExit;
  VectorDelegate onUp;
  VoidDelegate onSelect;
  VoidDelegate onUpdateSelect;
  VoidDelegate onDeSelect;
  VectorDelegate onDragStart;
  VectorDelegate onDrag;
  VectorDelegate onDragEnd;
  VoidDelegate onDrop;
  VectorDelegate onScroll;
  VoidDelegate onMove;

  /// Pass pointer down, up and click on.
  bool IsPassEvent = false;
  /// Pass begin-drag and drag on.
  bool IsPassDragEvent = false;

  void OnPointerEnter(torvo::PointerEventData& e) override;
  void OnPointerExit(torvo::PointerEventData& e) override;
  void OnPointerDown(torvo::PointerEventData& e) override;
  void OnPointerUp(torvo::PointerEventData& e) override;
  void OnPointerClick(torvo::PointerEventData& e) override;
  void OnBeginDrag(torvo::PointerEventData& e) override;
  void OnDrag(torvo::PointerEventData& e) override;
  void OnEndDrag(torvo::PointerEventData& e) override;
  void OnDrop(torvo::PointerEventData& e) override;
  void OnScroll(torvo::PointerEventData& e) override;
  void OnSelect(torvo::BaseEventData& e) override;
  void OnUpdateSelected(torvo::BaseEventData& e) override;
  void OnDeselect(torvo::BaseEventData& e) override;
  void OnMove(torvo::AxisEventData& e) override;
  void OnSubmit(torvo::BaseEventData& /*e*/) override {}

 private:
  void Raise(const VoidDelegate& fn);
  void Raise(const VectorDelegate& fn, const torvo::PointerEventData& e);
  /// Passes `e` on as `kind` (see the header comment).
  void PassEvent(torvo::PointerEventData& e, torvo::EventKind kind);

  /// True while this listener passes an event on.
  bool passing_ = false;
};
