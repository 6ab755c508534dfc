/*
 * Gives the scripts one function per kind of tween: starters that have the engine build a move,
 * scale, rotation or number tween, and modifiers that adjust a tween already made. Starters return
 * the tween's handle, and the modifiers other than Kill return the handle they were given, so
 * calls can be chained. A null handle passes through the modifiers without effect, and no state is
 * kept here.
 */
#include "luahost/lua_ui_utils.h"

#include <utility>

#include "torvo/core/transform.h"

namespace {
// The 2D forms that use this aim z at 0; they do not leave it as it is.
torvo::Vec3 Flat(const torvo::Vec2& v) { return {v.x, v.y, 0.0f}; }
}  // namespace

using Tweener = LuaUIUtils::Tweener;
using torvo::Transform;
using torvo::Vec2;
using torvo::Vec3;

Tweener LuaUIUtils::DoMove(Transform& t, const Vec3& e, float d) { return torvo::DoMove(t, e, d); }
// A target of (1, 2) becomes (1, 2, 0), so an object at z 5 also moves in depth; DoMoveX and
// DoMoveY take a single axis instead.
Tweener LuaUIUtils::DoMove2(Transform& t, const Vec2& e, float d) { return torvo::DoMove(t, Flat(e), d); }
Tweener LuaUIUtils::DoMoveX(Transform& t, float e, float d) { return torvo::DoMoveX(t, e, d); }
Tweener LuaUIUtils::DoMoveY(Transform& t, float e, float d) { return torvo::DoMoveY(t, e, d); }
Tweener LuaUIUtils::DoMoveZ(Transform& t, float e, float d) { return torvo::DoMoveZ(t, e, d); }
Tweener LuaUIUtils::DoLocalMove(Transform& t, const Vec3& e, float d) { return torvo::DoLocalMove(t, e, d); }
Tweener LuaUIUtils::DoLocalMove2(Transform& t, const Vec2& e, float d) { return torvo::DoLocalMove(t, Flat(e), d); }
Tweener LuaUIUtils::DoLocalMoveX(Transform& t, float e, float d) { return torvo::DoLocalMoveX(t, e, d); }
Tweener LuaUIUtils::DoLocalMoveY(Transform& t, float e, float d) { return torvo::DoLocalMoveY(t, e, d); }
Tweener LuaUIUtils::DoLocalMoveZ(Transform& t, float e, float d) { return torvo::DoLocalMoveZ(t, e, d); }
Tweener LuaUIUtils::DoScale(Transform& t, const Vec3& e, float d) { return torvo::DoScale(t, e, d); }
Tweener LuaUIUtils::DoScale2(Transform& t, const Vec2& e, float d) {
  // This 2D form keeps z, since a z scale of 0 would flatten the object: scale (1, 1, 3) with e
  // (2, 2) aims at (2, 2, 3). The z is read when the tween is made, so a later change to it is not
  // followed.
  return torvo::DoScale(t, Vec3(e.x, e.y, t.local_scale().z), d);
}
Tweener LuaUIUtils::DoScaleX(Transform& t, float e, float d) { return torvo::DoScaleX(t, e, d); }
Tweener LuaUIUtils::DoScaleY(Transform& t, float e, float d) { return torvo::DoScaleY(t, e, d); }
Tweener LuaUIUtils::DoScaleZ(Transform& t, float e, float d) { return torvo::DoScaleZ(t, e, d); }
Tweener LuaUIUtils::DoRotate(Transform& t, const Vec3& e, float d) { return torvo::DoRotate(t, e, d); }
Tweener LuaUIUtils::DoRotate2(Transform& t, const Vec2& e, float d) { return torvo::DoRotate(t, Flat(e), d); }
Tweener LuaUIUtils::DoLocalRotate(Transform& t, const Vec3& e, float d) { return torvo::DoLocalRotate(t, e, d); }
Tweener LuaUIUtils::DoLocalRotate2(Transform& t, const Vec2& e, float d) {
  return torvo::DoLocalRotate(t, Flat(e), d);
}

Tweener LuaUIUtils::DoFloat(float from, float to, float duration, std::function<void(float)> onUpdate) {
  return torvo::DoFloat(from, to, duration, std::move(onUpdate));
}

Tweener LuaUIUtils::SetEase(Tweener tweener, int ease) {
  // Scripts pass the ease as a plain number, which is translated to the engine's own value first.
  if (tweener) tweener->SetEase(torvo::EaseFromNumber(ease));
  return tweener;
}
Tweener LuaUIUtils::SetDelay(Tweener tweener, float delay) {
  if (tweener) tweener->SetDelay(delay);
  return tweener;
}
Tweener LuaUIUtils::SetRelative(Tweener tweener) {
  if (tweener) tweener->SetRelative(true);
  return tweener;
}
Tweener LuaUIUtils::OnStart(Tweener tweener, std::function<void()> onStart) {
  // The callback moves into the tween, as in OnUpdate and OnComplete; with a null handle it is
  // released on return without having run.
  if (tweener) tweener->OnStart(std::move(onStart));
  return tweener;
}
Tweener LuaUIUtils::OnUpdate(Tweener tweener, std::function<void()> onUpdate) {
  if (tweener) tweener->OnUpdate(std::move(onUpdate));
  return tweener;
}
Tweener LuaUIUtils::OnComplete(Tweener tweener, std::function<void()> onComplete) {
  if (tweener) tweener->OnComplete(std::move(onComplete));
  return tweener;
}
void LuaUIUtils::Kill(const Tweener& tweener, bool complete) {
  // Ends a chain, as no handle comes back; a null handle is ignored, so a script can call this for
  // a tween it never started.
  if (tweener) tweener->Kill(complete);
}
