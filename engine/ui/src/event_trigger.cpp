#include "torvo/ui/event_trigger.h"

namespace torvo {

void EventTrigger::AddEntry(EventKind kind, Callback fn) {
  if (fn) entries_.push_back({kind, std::move(fn)});
}

void EventTrigger::Run(EventKind kind, BaseEventData& e) {
  auto entries = entries_;  // a callback may add or clear entries
  for (auto& entry : entries)
    if (entry.kind == kind) entry.fn(e);
}

}  // namespace torvo
