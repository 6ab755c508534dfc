/*
 * Gives the scripts static helpers over engine objects: synthetic clicks, notifications, image
 * decoding and encoding, animation states and raycasts. The helpers keep no state and mostly check
 * their input before passing it to the engine or to the live TotalManager. LoadWWWImage builds on
 * LoadImage and relies on it to log a failed decode.
 */
#include "luahost/lua_utils.h"

#include <span>

#include "luahost/total_manager.h"
#include "torvo/anim/animation.h"
#include "torvo/assets/texture.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/ui/event_system.h"

// Delivers submit first, then pointer click, so a handler for either kind reacts. Both events
// carry the current event system, without which nothing is sent.
void LuaUtils::ClickButton(const std::shared_ptr<torvo::SceneObject>& go) {
  if (torvo::IsNull(go)) {
    torvo::Log::Error("LuaUtils.ClickButton: no object to click");
    return;
  }
  torvo::EventSystem* events = torvo::EventSystem::current();
  if (!events) {
    torvo::Log::Error("LuaUtils.ClickButton: no event system to click " + go->name() + " with");
    return;
  }
  // Kept alive across the two deliveries: a handler may destroy the object.
  const std::shared_ptr<torvo::SceneObject> target = go;
  torvo::BaseEventData submit;
  submit.event_system = events;
  torvo::ExecuteEvent(*target, torvo::EventKind::kSubmit, submit);
  torvo::PointerEventData click;
  click.event_system = events;
  // The shared pointer cannot have become null here; the test catches an object that the submit
  // handler destroyed, which then gets no pointer click.
  if (!torvo::IsNull(target)) torvo::ExecuteEvent(*target, torvo::EventKind::kPointerClick, click);
}

void LuaUtils::AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                      const std::string& content) {
  // Instance, not GetInstance: a notification call must not create a host as a side effect.
  const auto host = TotalManager::Instance();
  if (!host) {
    torvo::Log::Error("LuaUtils.AddNotificationMessage: no Lua host runs");
    return;
  }
  host->AddNotificationMessage(id, week, time, title, content);
}

std::shared_ptr<torvo::Texture2D> LuaUtils::LoadImage(std::string_view bytes, int iW, int iH) {
  // Decoded before anything is made: the asked size is no more than a hint, and a texture made
  // ahead of a failing decode would reach the scripts as a blank picture.
  auto texture = torvo::Texture2D::Decode(
      "LoadImage", std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!texture) {
    torvo::Log::Error("LuaUtils.LoadImage: " + std::to_string(bytes.size()) + " bytes (asked " +
                      std::to_string(iW) + " x " + std::to_string(iH) + ") do not decode: " + texture.status().detail());
    return nullptr;
  }
  return *texture;
}

std::shared_ptr<torvo::Sprite> LuaUtils::LoadWWWImage(std::string_view bytes) {
  // The 70 x 70 appears only in LoadImage's error line; the sprite takes the decoded size, so a
  // 128 x 64 picture gets the rectangle 0, 0, 128, 64.
  auto texture = LoadImage(bytes, 70, 70);
  if (!texture) return nullptr;
  const torvo::Rect whole{0.0f, 0.0f, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
  return std::make_shared<torvo::Sprite>(texture->name(), texture, whole, torvo::Vec2{0.0f, 0.0f});
}

std::string LuaUtils::GetPngByte(const std::shared_ptr<torvo::Texture2D>& img) {
  if (torvo::IsNull(img)) return {};
  const auto png = img->EncodeToPNG();
  // The string is a plain byte container: PNG data holds zero bytes, so its length must come from
  // size().
  return std::string(png.begin(), png.end());
}

std::shared_ptr<torvo::AnimationState> LuaUtils::GetAnimatorState(const std::shared_ptr<torvo::Animation>& anim,
                                                                  const std::string& name) {
  return torvo::IsNull(anim) ? nullptr : anim->GetState(name);
}

// --- physics ---

torvo::RaycastHit LuaUtils::RaycastHitRay(const torvo::Ray& ray, float distance, std::uint32_t layerMask) {
  return torvo::Physics::Raycast(ray, distance, layerMask);
}

// Distance and mask stand in the opposite order to the overload above, and swapped arguments still
// compile through implicit conversion.
torvo::RaycastHit LuaUtils::RaycastHitRay(const torvo::Vec3& start, const torvo::Vec3& direction,
                                          std::uint32_t layerMask, float distance) {
  return torvo::Physics::Raycast(start, direction, distance, layerMask);
}
