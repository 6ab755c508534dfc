#include "bindings/bind_engine.h"

#include "torvo/render/render_binding.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/ui_components.h"

namespace {

struct InputTable {};

// Pointer 0 is the mouse (or the first touch); without an event system there is no pointer.
torvo::PointerEventData* Pointer(int id) {
  torvo::EventSystem* events = torvo::EventSystem::current();
  return events ? &events->pointer(id) : nullptr;
}

}  // namespace

void BindEngine(torvo::lua::State& state) {
  torvo::RegisterUiComponents();
  torvo::BindRender(state);
  torvo::lua::ClassBinder<InputTable>(state, "Torvo.Input")
      .StaticProperty("mousePosition", [] {
        const torvo::PointerEventData* p = Pointer(0);
        return p ? p->position : torvo::Vec2(0.0f);
      })
      // True while the pointer is held down (it pressed on something or on nothing).
      .StaticFunction("GetMouseButton", [](int id) {
        const torvo::PointerEventData* p = Pointer(id);
        return p && p->pressed;
      })
      .StaticFunction("GetPointer", [](int id) { return Pointer(id); });
}
