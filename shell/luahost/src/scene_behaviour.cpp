/*
 * Calls the scripts' SceneStart when the component starts, then removes the component, whether or
 * not the call succeeded.
 */
#include "luahost/scene_behaviour.h"

#include "luahost/total_manager.h"
#include "torvo/assets/component_registry.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/lua/guard.h"

void SceneBehaviour::OnStart() {
  // Taken before the call, since the script may destroy this component; the null test at the end
  // then skips a second Destroy.
  auto self = torvo::SharedFrom(this);
  const auto host = TotalManager::Instance();
  const torvo::lua::Ref env = host ? host->ScriptEnv() : torvo::lua::Ref();
  const torvo::lua::Ref start = env.is_table() ? env["SceneStart"] : torvo::lua::Ref();
  if (start.is_function())
    torvo::lua::Guard([&] { start.Call(); });
  else
    torvo::Log::Error(host ? "Vak.SceneBehaviour.Start: the scripts define no function SceneStart"
                           : "Vak.SceneBehaviour.Start: no Lua host runs");
  if (!torvo::IsNull(self)) world().Destroy(self);
}

void SceneBehaviour::Register() {
  // A function-local static, so repeated calls register the component once.
  static const bool registered =
      (torvo::ComponentRegistry::Register<SceneBehaviour>("SceneBehaviour").ScriptPath("SceneBehaviour"), true);
  (void)registered;
}
