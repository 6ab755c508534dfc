// Navigation for the scripts: masks travel as lua::Mask, so area 31 works written either way.
#include "bind_nav.h"

#include <stdexcept>

#include "luahost/lua_utils.h"
#include "torvo/core/world.h"
#include "torvo/nav/navigation.h"

namespace {

using torvo::lua::ClassBinder;
using torvo::lua::Mask;

// Torvo.Navigation: the current world's queries, a table of statics.
struct Navigation {};

// Turns the absence of a running world into an exception before World::Current() is reached. The
// Torvo.Navigation queries call it each time they run, so they follow a change of world and keep
// no reference to an old one.
torvo::World& CurrentWorld() {
  if (!torvo::World::HasCurrent()) throw std::runtime_error("no world runs");
  return torvo::World::Current();
}

}  // namespace

void BindNav(torvo::lua::State& s) {
  torvo::RegisterNavComponents();
  // Runs after the navigation types are registered, so that their described classes exist before
  // the binders below extend them.
  torvo::lua::BindComponents(s);

  ClassBinder<torvo::NavMeshRayHit>(s, "Torvo.NavMeshHit")
      .Field("position", &torvo::NavMeshRayHit::position)
      .Field("hit", &torvo::NavMeshRayHit::hit)
      .Field("startedOnMesh", &torvo::NavMeshRayHit::started_on_mesh)
      .Field("distance", &torvo::NavMeshRayHit::distance);
  ClassBinder<torvo::NavMesh>(s, "Torvo.NavMesh")
      .Base<torvo::Asset>()
      // nil when there is no point within the distance.
      .Function("SamplePosition", [](torvo::NavMesh& m, torvo::Vec3 p, float distance, Mask mask) {
        // Lua integers have 64 bits, so a script's 1 << 31 is 2147483648, while the same bit in a
        // signed 32-bit integer reads as -2147483648. Taking a Mask and passing its bits on lets
        // both forms select area 31.
        return m.SamplePosition(p, distance, mask.bits);
      })
      .Function("Raycast", [](torvo::NavMesh& m, torvo::Vec3 from, torvo::Vec3 to, Mask mask) {
        return m.Raycast(from, to, mask.bits);
      })
      .Property("polygonCount", &torvo::NavMesh::polygon_count)
      .Property("areas", [](torvo::NavMesh& m) { return Mask{m.areas()}; });
  ClassBinder<torvo::NavigationMesh>(s, "Torvo.NavigationMesh")
      .Property("mesh", [](torvo::NavigationMesh& n) { return n.mesh(); })
      .Function("Rebake", [](torvo::NavigationMesh& n) {
        // A failed bake returns a Status, which is turned into an exception carrying its text; on
        // success the script gets no return value.
        if (torvo::Status baked = n.Rebake(); !baked) throw std::runtime_error(baked.ToString());
      });
  // Unlike the methods of Torvo.NavMesh, which query the mesh they are called on, these statics
  // query whatever world is current and throw when there is none. All is -1, which has every bit
  // set and so selects every area.
  ClassBinder<Navigation>(s, "Torvo.Navigation")
      .Enum("Areas", {{"All", -1}})
      .StaticFunction("SamplePosition", [](torvo::Vec3 p, float distance, Mask mask) {
        return torvo::SampleNavigation(CurrentWorld(), p, distance, mask.bits);
      })
      .StaticFunction("Raycast", [](torvo::Vec3 from, torvo::Vec3 to, Mask mask) {
        return torvo::RaycastNavigation(CurrentWorld(), from, to, mask.bits);
      });

  // The script utilities bind more members under this same LuaUtils path. Only the operations that
  // take or return navigation masks are added here.
  ClassBinder<LuaUtils>(s, "LuaUtils")
      .StaticFunction("NavMeshSamplePosition",
                      [](torvo::Vec3 p, Mask mask) { return LuaUtils::NavMeshSamplePosition(p, mask.bits); })
      .StaticFunction("NavMeshSampleLongPosition",
                      [](torvo::Vec3 p, Mask mask) { return LuaUtils::NavMeshSampleLongPosition(p, mask.bits); })
      .StaticFunction("NavMeshRaycast",
                      [](torvo::Vec3 a, torvo::Vec3 b, Mask mask) { return LuaUtils::NavMeshRaycast(a, b, mask.bits); })
      .StaticFunction("LeftOperation", [](const std::vector<std::int64_t>& layers) {
        // The result goes back as a Mask, so a script can hand it straight to the queries above
        // without converting it.
        return Mask{LuaUtils::LeftOperation(layers)};
      });
}
