/*
 * Runs the script in a Lua state of its own, which OnUpdate then calls into each frame.
 */
#include "scene_script.h"

#include <string>

#include "bindings/bind_shell.h"
#include "torvo/lua/guard.h"

void SceneScript::OnStart() {
  if (torvo::IsNull(script)) return;
  lua_ = std::make_unique<torvo::lua::State>();
  torvo::lua::BindCore(*lua_);
  BindShell(*lua_);
  // Dropping the state after an error makes OnUpdate return at once.
  if (!torvo::lua::Guard([&] { lua_->Run(script->bytes(), script->name()); })) lua_.reset();
}

void SceneScript::OnUpdate() {
  if (!lua_) return;
  ++frame_;
  torvo::lua::Ref update = lua_->Global("Update");
  if (update.is_function()) torvo::lua::Guard([&] { update.Call(frame_); });
}
