/*
 * Delivers a host message to a named object by offering it to the object's receivers in component
 * order until one accepts.
 */
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/host/host_bridge.h"

namespace torvo {

bool SendMessage(World& world, std::string_view object_name, std::string_view method, const std::string& text) {
  auto object = world.FindObject(object_name);
  if (!object || object->destroyed()) {
    Log::Error("SendMessage: no active object named " + std::string(object_name) + " for " + std::string(method));
    return false;
  }
  // Copy: a receiver may add or remove components while it handles the message.
  auto components = object->components();
  for (const auto& component : components) {
    auto* receiver = dynamic_cast<HostMessageReceiver*>(component.get());
    // Checked at each step, because a receiver that declined the message may have destroyed a
    // later component in the copied list.
    if (receiver && !component->destroyed() && receiver->OnHostMessage(method, text)) return true;
  }
  Log::Error("SendMessage: " + std::string(object_name) + " has no receiver for " + std::string(method));
  return false;
}

}  // namespace torvo
