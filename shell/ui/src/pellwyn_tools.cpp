/*
 * Copies objects under a parent, destroys objects or components, and builds the fading copy that
 * buttons show on a click. MakeDivergeCopy relies on both tools: AddChild makes the copy and
 * Destroy removes it when its time is up.
 */
#include "ui/pellwyn_tools.h"

#include "diverge.h"
#include "torvo/assets/template.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/ui/canvas_group.h"

namespace Pellwyn::UI {
using torvo::SceneObject;

std::shared_ptr<SceneObject> PellwynTools::AddChild(SceneObject* parent, SceneObject* prefab) {
  if (torvo::IsNull(prefab)) {
    torvo::Log::Error("Vak.PellwynTools.AddChild: the template object is missing");
    return nullptr;
  }
  if (torvo::IsNull(parent)) parent = nullptr;
  // The copy's references into its own tree point at the copies, not at the template.
  auto copy = torvo::CloneObject(prefab->world(), *prefab, parent);
  if (!copy) return nullptr;
  // Under a parent the copy starts at zero position, no rotation and scale 1, on the parent's
  // layer. Without one it keeps what the cloning gave it.
  if (parent) {
    torvo::Transform& t = copy->transform();
    t.set_local_position(torvo::Vec3(0.0f));
    t.set_local_rotation(torvo::kIdentityQuat);
    t.set_local_scale(torvo::Vec3(1.0f));
    copy->set_layer(parent->layer());
  }
  return copy;
}

// Given a scene object or its transform, this destroys the whole object; any other component is
// removed alone. That is how a button can be stripped from a copy that stays. Null is ignored.
void PellwynTools::Destroy(const std::shared_ptr<torvo::Object>& obj) {
  if (torvo::IsNull(obj)) return;
  torvo::World& world = torvo::World::Current();
  const bool playing = world.application().is_playing();
  SceneObject* object = dynamic_cast<SceneObject*>(obj.get());
  if (auto* t = dynamic_cast<torvo::Transform*>(obj.get())) object = &t->object();
  if (object) {
    auto owned = torvo::SharedFrom(object);
    if (playing) {
      // Detached first, so the old parent stops counting it as a child at once, whatever the
      // timing of Destroy.
      object->transform().SetParent(nullptr);
      world.Destroy(owned);
    } else {
      world.DestroyImmediate(owned);
    }
    return;
  }
  if (playing)
    world.Destroy(obj);
  else
    world.DestroyImmediate(obj);
}

namespace detail {

DivergeCopy MakeDivergeCopy(SceneObject& target, const std::function<void(SceneObject&)>& strip,
                            const torvo::Vec3& grow, float seconds) {
  DivergeCopy out;
  out.copy = PellwynTools::AddChild(target.parent(), &target);
  // Both members stay null, which tells the caller that nothing was started.
  if (!out.copy) return out;
  strip(*out.copy);
  // Has to follow AddChild, which moved the copy to zero.
  out.copy->transform().set_local_position(target.transform().local_position());
  auto group = out.copy->GetComponent<torvo::CanvasGroup>();
  if (!group) group = out.copy->AddComponent<torvo::CanvasGroup>();
  // The copy is only a picture: lying on top of the button, it must not take the next tap.
  group->blocks_raycasts = false;
  torvo::DoFade(*group, 0.0f, seconds);
  out.scale = torvo::DoScale(out.copy->transform(), grow, seconds);
  // The timer holds a weak reference so that it does not keep the copy alive. If the copy is gone
  // by then, lock() gives null and Destroy returns at once.
  std::weak_ptr<SceneObject> weak = out.copy;
  torvo::DelayedCall(seconds, [weak] { PellwynTools::Destroy(weak.lock()); });
  return out;
}

}  // namespace detail
}  // namespace Pellwyn::UI
