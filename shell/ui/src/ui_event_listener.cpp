/*
 * Turns event system callbacks into script delegates and can hand some of them on to another
 * object under the pointer. Each handler raises its delegate first; down, up, click, begin-drag
 * and drag then go to PassEvent if their flag is set. PassEvent casts at the pointer position
 * again and delivers to the first hit that qualifies, with passing_ set meanwhile so the event
 * cannot loop back.
 */
#include "ui/ui_event_listener.h"

#include "torvo/core/scene_object.h"

namespace {

using torvo::EventKind;

bool IsDragKind(EventKind kind) { return kind == EventKind::kBeginDrag || kind == EventKind::kDrag; }

bool Passes(const UIEventListener& l, EventKind kind) {
  return IsDragKind(kind) ? l.IsPassDragEvent : l.IsPassEvent;
}

}  // namespace

// Callers asking for the same object share one listener, and so its delegates too: assigning one
// replaces what another caller set. A null object gives null.
std::shared_ptr<UIEventListener> UIEventListener::Get(const std::shared_ptr<torvo::SceneObject>& go) {
  if (torvo::IsNull(go)) return nullptr;
  if (auto found = go->GetComponent<UIEventListener>()) return found;
  return go->AddComponent<UIEventListener>();
}

void UIEventListener::Raise(const VoidDelegate& fn) {
  if (fn && object()) fn(torvo::SharedFrom(object()));
}
void UIEventListener::Raise(const VectorDelegate& fn, const torvo::PointerEventData& e) {
  if (fn && object()) fn(torvo::SharedFrom(object()), e);
}

void UIEventListener::OnPointerEnter(torvo::PointerEventData&) { Raise(onEnter); }
void UIEventListener::OnPointerExit(torvo::PointerEventData&) { Raise(onExit); }
void UIEventListener::OnDrop(torvo::PointerEventData&) { Raise(onDrop); }
void UIEventListener::OnEndDrag(torvo::PointerEventData& e) { Raise(onDragEnd, e); }
void UIEventListener::OnScroll(torvo::PointerEventData& e) { Raise(onScroll, e); }
void UIEventListener::OnSelect(torvo::BaseEventData&) { Raise(onSelect); }
void UIEventListener::OnUpdateSelected(torvo::BaseEventData&) { Raise(onUpdateSelect); }
void UIEventListener::OnDeselect(torvo::BaseEventData&) { Raise(onDeSelect); }
void UIEventListener::OnMove(torvo::AxisEventData&) { Raise(onMove); }

void UIEventListener::OnPointerDown(torvo::PointerEventData& e) {
  Raise(onDown, e);
  if (IsPassEvent) PassEvent(e, EventKind::kPointerDown);
}
void UIEventListener::OnPointerUp(torvo::PointerEventData& e) {
  Raise(onUp, e);
  if (IsPassEvent) PassEvent(e, EventKind::kPointerUp);
}
void UIEventListener::OnPointerClick(torvo::PointerEventData& e) {
  Raise(onClick);
  // Comes on top of onClick, and for a count of exactly 2: a third quick click raises onClick
  // alone.
  if (e.click_count == 2) Raise(onDoubleClick);
  if (IsPassEvent) PassEvent(e, EventKind::kPointerClick);
}
void UIEventListener::OnBeginDrag(torvo::PointerEventData& e) {
  Raise(onDragStart, e);
  if (IsPassDragEvent) PassEvent(e, EventKind::kBeginDrag);
}
void UIEventListener::OnDrag(torvo::PointerEventData& e) {
  Raise(onDrag, e);
  if (IsPassDragEvent) PassEvent(e, EventKind::kDrag);
}

void UIEventListener::PassEvent(torvo::PointerEventData& e, EventKind kind) {
  torvo::EventSystem* events = e.event_system ? e.event_system : torvo::EventSystem::current();
  if (!events || passing_ || !object()) return;
  // Kept alive while the event travels: a handler may destroy this listener or its object.
  const auto self = torvo::SharedFrom(this);
  passing_ = true;
  // Besides this object, it turns down those with an enabled listener that is passing an event now
  // or would pass this kind on, so stacked listeners do not relay one event between them.
  const auto refused = [&](const torvo::SceneObject& o) {
    if (&o == object()) return true;
    for (const auto& l : o.GetComponents<UIEventListener>())
      if (l->enabled() && (l->passing_ || Passes(*l, kind))) return true;
    return false;
  };
  // A click goes to a handler of clicks, or else to one of submits; other kinds as they are.
  const auto handles = [&](const torvo::SceneObject& o, EventKind& as) {
    if (torvo::HasHandler(o, kind)) {
      as = kind;
      return true;
    }
    if (kind == EventKind::kPointerClick && torvo::HasHandler(o, EventKind::kSubmit)) {
      as = EventKind::kSubmit;
      return true;
    }
    return false;
  };
  for (const torvo::RaycastResult& hit : events->RaycastAll(e.position)) {
    if (!hit.object || refused(*hit.object)) continue;
    std::shared_ptr<torvo::SceneObject> target;
    EventKind as = kind;
    // Climbs to the nearest ancestor that handles the event, so a hit on a label inside a button
    // reaches the button.
    for (torvo::SceneObject* o = hit.object.get(); o; o = o->parent())
      if (handles(*o, as)) {
        target = torvo::SharedFrom(o);
        break;
      }
    // Checked again because the climb may end elsewhere than the hit: a plain child of this
    // listener's object passes the first check, yet leads back here.
    if (!target || refused(*target)) continue;
    torvo::ExecuteEvent(*target, as, e);
    break;
  }
  passing_ = false;
}
