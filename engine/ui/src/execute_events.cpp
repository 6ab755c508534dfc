// Delivery of one event kind to the handler interfaces of an object's components.

#include <string>

#include "torvo/core/log.h"
#include "torvo/ui/event_system.h"

namespace torvo {
namespace {

// The number of the kind indexes the table, so the order of the names has to follow the order of
// the enum. A value past the end gives "?" instead of reading outside the array.
const char* KindName(EventKind k) {
  static const char* const kNames[] = {"PointerEnter", "PointerExit", "PointerDown", "PointerUp", "PointerClick",
                                       "BeginDrag", "Drag", "EndDrag", "Drop", "Scroll",
                                       "Select", "UpdateSelected", "Deselect", "Move", "Submit"};
  auto i = static_cast<std::size_t>(k);
  return i < std::size(kNames) ? kNames[i] : "?";
}

// Calls (or, with data == nullptr, only looks for) the handler of `kind` on one component.
bool Deliver(Component& c, EventKind kind, BaseEventData* data) {
// The static_cast here is unchecked: it holds because ExecuteEvent tests the data type before it
// passes any data down.
#define TORVO_POINTER(KIND, IFACE, METHOD)                          \
  case EventKind::KIND: {                                          \
    auto* h = dynamic_cast<IFACE*>(&c);                            \
    if (!h) return false;                                          \
    if (data) h->METHOD(static_cast<PointerEventData&>(*data));    \
    return true;                                                   \
  }
// Same as above with the data type as a parameter, since kMove carries AxisEventData and the
// others listed take plain BaseEventData.
#define TORVO_BASE(KIND, IFACE, METHOD, DATA)                      \
  case EventKind::KIND: {                                          \
    auto* h = dynamic_cast<IFACE*>(&c);                            \
    if (!h) return false;                                          \
    if (data) h->METHOD(static_cast<DATA&>(*data));                \
    return true;                                                   \
  }
  switch (kind) {
    TORVO_POINTER(kPointerEnter, PointerEnterHandler, OnPointerEnter)
    TORVO_POINTER(kPointerExit, PointerExitHandler, OnPointerExit)
    TORVO_POINTER(kPointerDown, PointerDownHandler, OnPointerDown)
    TORVO_POINTER(kPointerUp, PointerUpHandler, OnPointerUp)
    TORVO_POINTER(kPointerClick, PointerClickHandler, OnPointerClick)
    TORVO_POINTER(kBeginDrag, BeginDragHandler, OnBeginDrag)
    TORVO_POINTER(kDrag, DragHandler, OnDrag)
    TORVO_POINTER(kEndDrag, EndDragHandler, OnEndDrag)
    TORVO_POINTER(kDrop, DropHandler, OnDrop)
    TORVO_POINTER(kScroll, ScrollHandler, OnScroll)
    TORVO_BASE(kSelect, SelectHandler, OnSelect, BaseEventData)
    TORVO_BASE(kUpdateSelected, UpdateSelectedHandler, OnUpdateSelected, BaseEventData)
    TORVO_BASE(kDeselect, DeselectHandler, OnDeselect, BaseEventData)
    TORVO_BASE(kMove, MoveHandler, OnMove, AxisEventData)
    TORVO_BASE(kSubmit, SubmitHandler, OnSubmit, BaseEventData)
  }
#undef TORVO_POINTER
#undef TORVO_BASE
  return false;
}

// Relies on the enum listing the pointer kinds first and ending them with kScroll; a kind inserted
// before it would be made to require PointerEventData.
bool IsPointerKind(EventKind k) { return k <= EventKind::kScroll; }

}  // namespace

// Probes with null data, so no handler runs and the live component list can be walked without a
// copy.
bool HasHandler(const SceneObject& object, EventKind kind) {
  if (!object.active_in_hierarchy()) return false;
  for (const auto& c : object.components())
    if (c->is_active_and_enabled() && Deliver(*c, kind, nullptr)) return true;
  return false;
}

// Unlike HasHandler this does not stop at the first match: every eligible component gets the
// event, and the result tells whether at least one took it.
bool ExecuteEvent(SceneObject& object, EventKind kind, BaseEventData& data) {
  if (object.destroyed()) return false;
  // Checked before the loop, so mismatched data reaches no component at all.
  if ((IsPointerKind(kind) && !dynamic_cast<PointerEventData*>(&data)) ||
      (kind == EventKind::kMove && !dynamic_cast<AxisEventData*>(&data))) {
    Log::Error(std::string("ExecuteEvent: ") + KindName(kind) + " needs " +
               (kind == EventKind::kMove ? "axis" : "pointer") + " event data; nothing delivered to '" +
               object.name() + "'");
    return false;
  }
  // Handlers may add, remove or destroy components: walk a snapshot, skipping the departed.
  auto components = object.components();
  bool any = false;
  for (const auto& c : components) {
    // An earlier handler in this loop may have detached or disabled this component. One added
    // meanwhile is not in the snapshot and misses this event.
    if (c->object() != &object || !c->is_active_and_enabled()) continue;
    // Deliver stands on the left of || so that it still runs once `any` is true.
    any = Deliver(*c, kind, &data) || any;
  }
  return any;
}

// Climbs from the object itself to the nearest ancestor with a handler, e.g. from a label to the
// button around it. A null start, or a destroyed object on the way, ends the search with null.
std::shared_ptr<SceneObject> GetEventHandler(SceneObject* object, EventKind kind) {
  for (SceneObject* o = object; o && !o->destroyed(); o = o->parent())
    if (HasHandler(*o, kind)) return SharedFrom(o);
  return nullptr;
}

// The event goes to the nearest handling object and does not climb further. The target is returned
// even if ExecuteEvent delivered nothing, and the shared pointer keeps it alive while its handlers
// run.
std::shared_ptr<SceneObject> ExecuteHierarchy(SceneObject* object, EventKind kind, BaseEventData& data) {
  auto target = GetEventHandler(object, kind);
  if (target) ExecuteEvent(*target, kind, data);
  return target;
}

}  // namespace torvo
