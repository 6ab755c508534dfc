#pragma once
// EventTrigger: a component that handles every event kind by running the callbacks entered for
// that kind. Widgets derive from it and override the handlers they care about (an override
// replaces the entries of its kind).

#include <functional>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/ui/event_system.h"

namespace torvo {

class EventTrigger : public Component,
                     public PointerEnterHandler, public PointerExitHandler,
                     public PointerDownHandler, public PointerUpHandler, public PointerClickHandler,
                     public BeginDragHandler, public DragHandler, public EndDragHandler,
                     public DropHandler, public ScrollHandler,
                     public SelectHandler, public UpdateSelectedHandler, public DeselectHandler,
                     public MoveHandler, public SubmitHandler {
 public:
  using Callback = std::function<void(BaseEventData&)>;
  const char* type_name() const override { return "EventTrigger"; }

  /// Runs `fn` for every event of `kind`, after the entries added before it.
  void AddEntry(EventKind kind, Callback fn);
  void ClearEntries() { entries_.clear(); }

  void OnPointerEnter(PointerEventData& e) override { Run(EventKind::kPointerEnter, e); }
  void OnPointerExit(PointerEventData& e) override { Run(EventKind::kPointerExit, e); }
  void OnPointerDown(PointerEventData& e) override { Run(EventKind::kPointerDown, e); }
  void OnPointerUp(PointerEventData& e) override { Run(EventKind::kPointerUp, e); }
  void OnPointerClick(PointerEventData& e) override { Run(EventKind::kPointerClick, e); }
  void OnBeginDrag(PointerEventData& e) override { Run(EventKind::kBeginDrag, e); }
  void OnDrag(PointerEventData& e) override { Run(EventKind::kDrag, e); }
  void OnEndDrag(PointerEventData& e) override { Run(EventKind::kEndDrag, e); }
  void OnDrop(PointerEventData& e) override { Run(EventKind::kDrop, e); }
  void OnScroll(PointerEventData& e) override { Run(EventKind::kScroll, e); }
  void OnSelect(BaseEventData& e) override { Run(EventKind::kSelect, e); }
  void OnUpdateSelected(BaseEventData& e) override { Run(EventKind::kUpdateSelected, e); }
  void OnDeselect(BaseEventData& e) override { Run(EventKind::kDeselect, e); }
  void OnMove(AxisEventData& e) override { Run(EventKind::kMove, e); }
  void OnSubmit(BaseEventData& e) override { Run(EventKind::kSubmit, e); }

 protected:
  void Run(EventKind kind, BaseEventData& e);

 private:
  struct Entry {
    EventKind kind;
    Callback fn;
  };
  std::vector<Entry> entries_;
};

}  // namespace torvo
