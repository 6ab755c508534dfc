// The event system: ray casts through the canvases, then pointer, hover, drag and selection
// processing. Sections: current system, ray casts, pointer input, selection.

#include "torvo/ui/event_system.h"

#include <algorithm>

#include "torvo/core/world.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "ui_space.h"

namespace torvo {
namespace {
// The enabled event systems, most recent last; the last is current. Non-owning: a system
// leaves the list in OnDisable, which also runs before it is destroyed.
std::vector<EventSystem*>& Enabled() {
  static std::vector<EventSystem*> systems;
  return systems;
}

// Stops at the first enabled canvas of a branch, since the graphics of canvases nested in it are
// collected through that one. A disabled canvas does not stop the search below it.
void CollectRootCanvases(SceneObject& o, std::vector<std::shared_ptr<Canvas>>& out) {
  if (!o.active_in_hierarchy()) return;
  if (auto c = o.GetComponent<Canvas>(); c && c->is_active_and_enabled()) {
    out.push_back(std::move(c));
    return;
  }
  for (const auto& child : o.children()) CollectRootCanvases(*child, out);
}

// Whether every rectangle mask above `g` (its own object included) contains the point.
bool InsideMasks(const Graphic& g, Vec2 canvas_point) {
  // One enabled mask that misses the point is enough to reject the hit, however far up it sits.
  for (const SceneObject* o = g.object(); o; o = o->parent())
    for (const auto& m : o->GetComponents<RectMask2D>())
      if (m->is_active_and_enabled() && !m->ContainsCanvasPoint(canvas_point)) return false;
  return true;
}

}  // namespace

// --- current system --------------------------------------------------------------------------

void EventSystem::OnEnable() {
  auto& list = Enabled();
  // Removing first keeps the list free of duplicates; enabling again moves a system to the end,
  // which makes it current.
  std::erase(list, this);
  list.push_back(this);
}

void EventSystem::OnDisable() {
  std::erase(Enabled(), this);
  // Forgets presses, drags and hovers without sending up, end-drag or exit events, so a later
  // enable does not resume a stale gesture.
  for (auto& [id, e] : pointers_) {
    e.pointer_press = e.raw_pointer_press = e.pointer_drag = e.pointer_enter = nullptr;
    e.dragging = false;
    e.hovered.clear();
  }
}

EventSystem* EventSystem::current() { return Enabled().empty() ? nullptr : Enabled().back(); }

void EventSystem::OnUpdate() {
  auto keep = SharedFrom(this);
  // The pointer can still be set after its object was destroyed, which is what IsNull detects.
  if (selected_ && IsNull(selected_)) selected_ = nullptr;
  if (!selected_) return;
  BaseEventData e;
  e.event_system = this;
  ExecuteEvent(*selected_, EventKind::kUpdateSelected, e);
}

// --- ray casts -------------------------------------------------------------------------------

std::vector<RaycastResult> EventSystem::RaycastAll(Vec2 position) {
  std::vector<std::shared_ptr<Canvas>> roots;
  for (Scene* scene : {&world().active_scene(), &world().kept_scene()}) {
    auto scene_roots = scene->roots();
    for (const auto& r : scene_roots) CollectRootCanvases(*r, roots);
  }
  std::vector<RaycastResult> hits;
  for (const auto& root : roots) {
    // Must come before ScreenToCanvas, which divides by the scale factor that this call refreshes.
    root->UpdateLayout();
    Vec2 p = root->ScreenToCanvas(position);
    int depth = 0;
    for (const auto& g : root->CollectGraphics()) {
      // Counted before the target test, so graphics that take no ray casts still use up an index
      // and depth follows the collection order within the root.
      int d = depth++;
      if (!g->raycast_target) continue;
      SceneObject& o = *g->object();
      Vec2 local = ui_space::FromCanvas(o.transform(), p);
      // The graphic's own test runs only inside the rectangle; the walks up through groups and
      // masks come last.
      if (!g->rect_transform().ContainsLocal(local) || !g->Raycast(local)) continue;
      if (!CanvasGroup::BlocksRaycastsOf(o) || !InsideMasks(*g, p)) continue;
      Canvas* c = g->canvas();
      RaycastResult hit;
      hit.object = SharedFrom(&o);
      hit.graphic = g;
      hit.canvas = c;
      hit.sorting_order = c ? c->effective_sorting_order() : 0;
      hit.depth = d;
      hit.screen_position = position;
      hits.push_back(std::move(hit));
    }
  }
  // Front-most first: sorting order 5 at depth 0 beats order 0 at depth 9. Depth restarts at 0 for
  // each root, so hits of two roots can tie; the stable sort then leaves them in the order the
  // roots were collected.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.sorting_order != b.sorting_order) return a.sorting_order > b.sorting_order;
    return a.depth > b.depth;
  });
  return hits;
}

RaycastResult EventSystem::Raycast(PointerEventData& e) {
  auto hits = RaycastAll(e.position);
  // A miss stores an empty result, so the object of an earlier hit does not linger.
  e.pointer_current_raycast = hits.empty() ? RaycastResult{} : hits.front();
  return e.pointer_current_raycast;
}

// --- pointer input ---------------------------------------------------------------------------

PointerEventData& EventSystem::pointer(int pointer_id) {
  auto& e = pointers_[pointer_id];
  e.pointer_id = pointer_id;
  e.event_system = this;
  return e;
}

void EventSystem::Hover(PointerEventData& e, const std::shared_ptr<SceneObject>& over) {
  if (e.pointer_enter && IsNull(e.pointer_enter)) e.pointer_enter = nullptr;
  if (!over || !e.pointer_enter) {
    // Reached when the pointer is over nothing or the object it was over is gone. The list is
    // moved out first, so the loop does not depend on e.hovered while handlers run.
    auto hovered = std::move(e.hovered);
    e.hovered.clear();
    for (auto& h : hovered)
      if (!IsNull(h)) ExecuteEvent(*h, EventKind::kPointerExit, e);
    if (!over) {
      e.pointer_enter = nullptr;
      return;
    }
  }
  if (e.pointer_enter == over) return;
  // Exit from the old object up to (not including) the first ancestor shared with the new one.
  SceneObject* common = nullptr;
  // For siblings A and B under P, moving from A to B finds P: A gets the exit, B the enter, and P
  // neither.
  if (e.pointer_enter)
    for (SceneObject* a = e.pointer_enter.get(); a && !common; a = a->parent())
      for (SceneObject* b = over.get(); b; b = b->parent())
        if (a == b) {
          common = a;
          break;
        }
  if (e.pointer_enter) {
    for (SceneObject* a = e.pointer_enter.get(); a && a != common; a = a->parent()) {
      // Holds the object through its handler, because the loop reads its parent afterwards.
      auto keep = SharedFrom(a);
      ExecuteEvent(*a, EventKind::kPointerExit, e);
      std::erase(e.hovered, keep);
    }
  }
  e.pointer_enter = over;
  for (SceneObject* b = over.get(); b && b != common; b = b->parent()) {
    auto keep = SharedFrom(b);
    ExecuteEvent(*b, EventKind::kPointerEnter, e);
    e.hovered.push_back(keep);
  }
}

void EventSystem::ProcessMove(PointerEventData& e, Vec2 position) {
  // The delta is measured from the previous position, so it must be taken before the position is
  // overwritten.
  e.delta = position - e.position;
  e.position = position;
  RaycastResult hit = Raycast(e);
  Hover(e, hit.object);
  if (e.pointer_drag && IsNull(e.pointer_drag)) e.pointer_drag = nullptr;
  // Dragging is tested as well as the raw press because a drag that took over from another pressed
  // object clears the raw press below and must still go on.
  if (!e.pointer_drag || (!e.dragging && !e.raw_pointer_press)) return;  // not pressed
  if (!e.dragging) {
    // Measured from the press, not the last move: with a threshold of 10, two moves of 6 in one
    // direction start the drag on the second.
    float moved = glm::length(e.press_position - e.position);
    if (!e.use_drag_threshold || moved >= pixel_drag_threshold) {
      // A press that became a drag is no longer a tap, even when it ends where it began.
      e.eligible_for_click = false;
      ExecuteEvent(*e.pointer_drag, EventKind::kBeginDrag, e);
      e.dragging = true;
    }
  }
  if (e.dragging) {
    // A press that turned into a drag of another object is no longer a click.
    if (e.pointer_press && e.pointer_press != e.pointer_drag) {
      if (!IsNull(e.pointer_press)) ExecuteEvent(*e.pointer_press, EventKind::kPointerUp, e);
      e.eligible_for_click = false;
      e.pointer_press = nullptr;
      e.raw_pointer_press = nullptr;
    }
    // Checked again because the begin-drag or pointer-up handler may have destroyed the object.
    if (!IsNull(e.pointer_drag)) ExecuteEvent(*e.pointer_drag, EventKind::kDrag, e);
  }
}

void EventSystem::PointerDown(Vec2 position, int pointer_id) {
  // A handler may destroy this system (a button that loads a scene): stay alive to the end.
  auto keep = SharedFrom(this);
  PointerEventData& e = pointer(pointer_id);
  e.used = false;
  // Brings hover and the ray cast up to date at the press position; everything below works from
  // that hit.
  ProcessMove(e, position);
  e.delta = {0.0f, 0.0f};
  e.dragging = false;
  e.pressed = true;
  e.eligible_for_click = true;
  e.use_drag_threshold = true;
  e.press_position = position;
  e.pointer_press_raycast = e.pointer_current_raycast;
  std::shared_ptr<SceneObject> over = e.pointer_current_raycast.object;

  // Pressing anything that does not take the selection clears it.
  if (GetEventHandler(over.get(), EventKind::kSelect) != selected_) SetSelectedGameObject(nullptr);

  auto pressed = ExecuteHierarchy(over.get(), EventKind::kPointerDown, e);
  // Without a pointer-down handler, the click handler becomes the pressed object, so objects that
  // handle only clicks can still be clicked.
  if (!pressed) pressed = GetEventHandler(over.get(), EventKind::kPointerClick);
  double now = world().time().realtime_since_startup();
  // last_press is set on release. Quick presses on one object count 1, 2, 3, because click_time
  // restarts with each press; a slow press or another object starts again at 1.
  if (pressed && pressed == e.last_press && now - e.click_time <= kDoubleClickTime + 1e-6)
    ++e.click_count;
  else
    e.click_count = 1;
  e.click_time = now;
  e.pointer_press = pressed;
  e.raw_pointer_press = over;
  // Chosen once here and kept for the gesture, so the drag events go to this object even when the
  // pointer leaves it.
  e.pointer_drag = GetEventHandler(over.get(), EventKind::kDrag);
}

void EventSystem::PointerMove(Vec2 position, int pointer_id) {
  auto keep = SharedFrom(this);
  ProcessMove(pointer(pointer_id), position);
}

void EventSystem::PointerUp(Vec2 position, int pointer_id) {
  auto keep = SharedFrom(this);
  PointerEventData& e = pointer(pointer_id);
  // A release at a new position counts as a move first, so it can change the hover or even begin a
  // drag before the button comes up.
  if (position != e.position) ProcessMove(e, position);
  e.pressed = false;
  std::shared_ptr<SceneObject> over = e.pointer_current_raycast.object;
  if (e.pointer_press && !IsNull(e.pointer_press)) ExecuteEvent(*e.pointer_press, EventKind::kPointerUp, e);
  // A click needs the release to resolve to the same object as the press. If a child took the
  // pointer-down and only its parent handles clicks, neither is clicked.
  auto click_handler = GetEventHandler(over.get(), EventKind::kPointerClick);
  if (e.pointer_press && e.pointer_press == click_handler && e.eligible_for_click) {
    ExecuteEvent(*e.pointer_press, EventKind::kPointerClick, e);
  } else if (e.dragging && over) {
    // The drop goes to whatever lies under the pointer and runs before the dragged object's
    // end-drag below.
    ExecuteHierarchy(over.get(), EventKind::kDrop, e);
  }
  e.eligible_for_click = false;
  // Kept from an earlier gesture when this one has no pressed object, for example after a drag
  // took the press over.
  if (e.pointer_press) e.last_press = e.pointer_press;
  e.pointer_press = nullptr;
  e.raw_pointer_press = nullptr;
  if (e.dragging && e.pointer_drag && !IsNull(e.pointer_drag)) ExecuteEvent(*e.pointer_drag, EventKind::kEndDrag, e);
  e.dragging = false;
  e.pointer_drag = nullptr;
}

void EventSystem::Click(Vec2 position, int pointer_id) {
  auto keep = SharedFrom(this);
  PointerDown(position, pointer_id);
  // The position is unchanged, so this normally reuses the press's ray cast instead of making a
  // new one.
  PointerUp(position, pointer_id);
}

void EventSystem::Scroll(Vec2 position, Vec2 delta, int pointer_id) {
  auto keep = SharedFrom(this);
  PointerEventData& e = pointer(pointer_id);
  // Even a still pointer needs a fresh ray cast, since the content under it may have moved.
  if (position != e.position) ProcessMove(e, position);
  else Raycast(e);
  e.scroll_delta = delta;
  ExecuteHierarchy(e.pointer_current_raycast.object.get(), EventKind::kScroll, e);
  // Reset so that later events of this pointer do not carry an old scroll.
  e.scroll_delta = {0.0f, 0.0f};
}

void EventSystem::Feed(const PointerInput& input) {
  switch (input.kind) {
    case PointerInput::Kind::kPress: PointerDown(input.position, input.pointer_id); break;
    case PointerInput::Kind::kMove: PointerMove(input.position, input.pointer_id); break;
    case PointerInput::Kind::kRelease: PointerUp(input.position, input.pointer_id); break;
    case PointerInput::Kind::kScroll: Scroll(input.position, input.scroll, input.pointer_id); break;
  }
}

// --- selection -------------------------------------------------------------------------------

void EventSystem::SetSelectedGameObject(std::shared_ptr<SceneObject> object) {
  if (selecting_) return;  // a select handler selecting something else would recurse
  if (object && IsNull(object)) object = nullptr;
  if (object == selected_) return;
  auto keep = SharedFrom(this);
  selecting_ = true;
  BaseEventData e;
  e.event_system = this;
  // Deselect handlers run while selected_ still holds the old object; select handlers already see
  // the new one.
  if (selected_ && !IsNull(selected_)) ExecuteEvent(*selected_, EventKind::kDeselect, e);
  selected_ = std::move(object);
  if (selected_) ExecuteEvent(*selected_, EventKind::kSelect, e);
  selecting_ = false;
}

void EventSystem::SendSubmit() {
  if (!selected_ || IsNull(selected_)) return;
  auto keep = SharedFrom(this);
  BaseEventData e;
  e.event_system = this;
  ExecuteEvent(*selected_, EventKind::kSubmit, e);
}

void EventSystem::SendMove(Vec2 direction) {
  if (!selected_ || IsNull(selected_)) return;
  auto keep = SharedFrom(this);
  AxisEventData e;
  e.event_system = this;
  e.move_vector = direction;
  // The longer axis wins and a tie goes to the vertical: (0.5, -0.2) is right, (1, 1) is up.
  if (direction == Vec2(0.0f)) e.move_dir = MoveDirection::kNone;
  else if (std::abs(direction.x) > std::abs(direction.y)) e.move_dir = direction.x > 0 ? MoveDirection::kRight : MoveDirection::kLeft;
  else e.move_dir = direction.y > 0 ? MoveDirection::kUp : MoveDirection::kDown;
  ExecuteEvent(*selected_, EventKind::kMove, e);
}

}  // namespace torvo
