// The script-facing areas from Lua: trigger callbacks with the tag's script object, a raising
// callback, the "Trigger" layer, Destroy at time scale 0, the script object let go, moving
// damage areas and the ray-cast utility of both forms.
#include <gmock/gmock.h>

#include <string>

#include "bindings/bind_shell.h"
#include "gameplay_fixture.h"
#include "launch/shell_services.h"
#include "torvo/lua/lua.h"

namespace torvo::testing {
namespace {

// Drives the script-facing components from Lua and checks them from both sides. The constructor
// names the layer, binds the engine and shell, then defines the helpers ball and zone, which each
// test uses or passes over for objects of its own. Zone callbacks append to the Lua table log,
// read back with Eval; engine messages are checked through the C++ log_, a separate thing. Scripts
// only set objects up, so a test has to step the world before it looks for callbacks or movement.
class TableTest : public GameplayTest {
 protected:
  TableTest() {
    world_->layers().SetName(8, "Trigger");
    lua::BindCore(lua_);
    BindShell(lua_);
    // The helpers need Native, so this runs after both bindings. A ball without a tag gets no
    // TablePhysical at all; with one, its Table is a plain Lua table whose name equals the tag,
    // which is what the zone callbacks print.
    Run(R"(
      T = Native.Torvo
      V3 = T.Vector3
      log = {}
      function ball(name, x, y, tag)
        local o = T.SceneObject(name)
        o.transform.position = V3(x, y, 0)
        o:AddComponent("SphereCollider").radius = 0.2
        o:AddComponent("Rigidbody")
        if tag then
          local p = o:AddComponent("TablePhysical")
          p.Tag = tag
          p.Table = {name = tag}
        end
        return o
      end
      function zone(name, x)
        local o = T.SceneObject(name)
        o.transform.position = V3(x, 0, 0)
        local t = o:AddComponent("TableTrigger")
        t.Radius = 1
        t.EnterEvent = function(p) log[#log + 1] = name .. " enter " .. p.Table.name .. " " .. p.Tag end
        t.ExitEvent = function(p) log[#log + 1] = name .. " exit " .. p.Table.name end
        return t
      end
    )");
  }
  // Members are destroyed after this body, so lua_ is still alive while the services are released.
  ~TableTest() override { ShellServices::Release(); }

  void Run(const std::string& code) { lua_.Run(code, "test"); }
  // The code is put after "return", so it must be an expression; statements go through Run.
  template <class R>
  R Eval(const std::string& code) {
    return lua_.Eval<R>("return " + code);
  }
  lua::State lua_;
};

TEST_F(TableTest, ATaggedBallFallingThroughCallsEnterAndExitOnceAnUntaggedOneNothing) {
  // Hero, of radius 0.2, meets the zone of radius 1 at about y = 1.2 and leaves it at about -1.2.
  // Stone falls through the same zone 0.5 m off its centre, but carries no TablePhysical.
  Run(R"(
    z = zone("Zone", 0)
    ball("Hero", 0, 3, "hero")
    ball("Stone", 0.5, 4)
  )");
  EXPECT_EQ(Eval<int>("z.gameObject.layer"), 8);  // put on the layer named "Trigger"
  Simulate(120);
  EXPECT_EQ(Eval<std::string>("table.concat(log, '; ')"), "Zone enter hero hero; Zone exit hero");
}

TEST_F(TableTest, ARaisingCallbackIsLoggedAndTheFrameGoesOn) {
  // Only EnterEvent is replaced; the ExitEvent set by zone stays, so the Lua log can show that a
  // later callback still runs.
  Run(R"(
    local t = zone("Bad", 0)
    t.EnterEvent = function(p) error("no entry for " .. p.Tag) end
    ball("Hero", 0, 3, "hero")
  )");
  Simulate(120);
  EXPECT_EQ(log_.Count("no entry for hero"), 1u);
  EXPECT_TRUE(log_.Contains("stack traceback"));
  EXPECT_EQ(Eval<std::string>("table.concat(log, '; ')"), "Bad exit hero");  // the exit still came
}

TEST_F(TableTest, WithoutATriggerLayerTheObjectStaysAndTheLineSaysSo) {
  // Takes away the name the constructor gave; it has to happen before the zone is made.
  world_->layers().SetName(8, "");
  Run("z = zone('Zone', 0)");
  EXPECT_EQ(Eval<int>("z.gameObject.layer"), 0);
  EXPECT_TRUE(log_.Contains("TableTrigger: the package names no layer \"Trigger\"; 'Zone' stays on layer 0"));
}

TEST_F(TableTest, OneShapePerTriggerAndTheLastRadiusWins) {
  Run(R"(
    local o = T.SceneObject("Round")
    round = o:AddComponent("TableTrigger")
    round.Radius = 1
    round.Radius = 2.5
    round:Rect(1, 1, 1)       -- a sphere was made: nothing
    local b = T.SceneObject("Square")
    square = b:AddComponent("TableTrigger")
    square:Rect(2, 3, 4)
    square.Radius = 9         -- a box was made: nothing
    square.Radius = 0 / 0
  )");
  EXPECT_EQ(world_->FindObject("Round")->GetComponents<SphereCollider>().size(), 1u);
  // The script adds no body, so this one comes from the trigger itself. Gravity is off, as checked
  // below for the box, or the zone would fall away from its place.
  EXPECT_EQ(world_->FindObject("Round")->GetComponents<Rigidbody>().size(), 1u);
  EXPECT_TRUE(world_->FindObject("Round")->GetComponents<BoxCollider>().empty());
  EXPECT_FLOAT_EQ(Eval<float>("round.Radius"), 2.5f);
  auto square = world_->FindObject("Square");
  EXPECT_TRUE(square->GetComponents<SphereCollider>().empty());
  EXPECT_EQ(square->GetComponent<BoxCollider>()->size(), Vec3(2, 3, 4));
  EXPECT_FALSE(square->GetComponent<Rigidbody>()->use_gravity());
  EXPECT_FALSE(square->GetComponent<Rigidbody>()->is_kinematic());
  // A bad size on a fresh trigger makes nothing at all.
  Run("fresh = T.SceneObject('Fresh'):AddComponent('TableTrigger'); fresh.Radius = -1; fresh:Rect(1, 0, 1)");
  EXPECT_TRUE(world_->FindObject("Fresh")->GetComponents<Collider>().empty());
  // The count covers the whole test. The two lines belong to Fresh, for the radius -1 and the zero
  // side; the NaN given to Square adds none, because its box was already made.
  EXPECT_EQ(log_.Count("is not a finite positive"), 2u);
}

TEST_F(TableTest, DestroyCompletesAtTimeScaleZeroAndSilencesTheCallbacks) {
  // The ball starts at the zone's centre and two steps hardly move it, so it is still inside when
  // the zone goes. An exit call would therefore show up in the log.
  Run("z = zone('Zone', 0); ball('Hero', 0, 0, 'hero')");
  Simulate(2);
  EXPECT_EQ(Eval<std::string>("table.concat(log, '; ')"), "Zone enter hero hero");
  // Scaled time stands still from here, so a Destroy that waited for game time or a physics step
  // would never finish.
  world_->time().set_time_scale(0.0f);
  Run("z:Destroy()");
  Step(1);
  EXPECT_TRUE(Eval<bool>("T.IsNull(z)"));
  EXPECT_EQ(Eval<std::string>("table.concat(log, '; ')"), "Zone enter hero hero");  // no exit from a zone going away
}

TEST_F(TableTest, TheScriptObjectIsLetGoWhenItsObjectIsDestroyed) {
  // Lua marks an object for finalising only if __gc is already in the metatable when setmetatable
  // is called, as here. Once the chunk ends its locals are gone, and target is the only script
  // variable left that leads to the object.
  Run(R"(
    collected = false
    local owner = setmetatable({}, {__gc = function() collected = true end})
    local o = T.SceneObject("Owned")
    owner.physical = o:AddComponent("TablePhysical")
    owner.physical.Table = owner   -- the script object and its tag hold each other
    target = o
  )");
  lua_.CollectGarbage();
  EXPECT_FALSE(Eval<bool>("collected"));  // the live object keeps its script object
  Run("T.Object.Destroy(target); target = nil");
  Step(1);
  // A finaliser run by the first collection may drop the reference that kept another object alive;
  // only a second one can then collect that object.
  lua_.CollectGarbage();
  lua_.CollectGarbage();
  EXPECT_TRUE(Eval<bool>("collected"));
}

TEST_F(TableTest, AMovingAreaStopsAfterItsDistanceAndKeepsHitting) {
  auto ball = Ball("Loose", {0, 0, 12});
  // Speed 4 at 0.5 s a frame gives 2 m a frame, so the 10 m are used up after five. These values
  // are exact in float, which lets the list below be compared without a tolerance. At z = 8 the
  // radius of 3 ends at 11, short of the ball at 12; the area first reaches it at z = 10.
  Run(R"(
    local o = T.SceneObject("Area")
    area = o:AddComponent("TableDestruction")
    area:Move(4, 10)
    area:Radius(3, 20)
  )");
  Step(1, 0.0);
  const double dt = 0.5;
  std::vector<float> z;
  for (int i = 0; i < 7; ++i) {
    Step(1, dt);
    z.push_back(world_->FindObject("Area")->transform().position().z);
  }
  EXPECT_THAT(z, ::testing::ElementsAre(2, 4, 6, 8, 10, 10, 10));
  // From 10 on, the ball 2 m ahead is pushed again every frame.
  const float before = ball->velocity().z;
  Step(1, dt);
  EXPECT_GT(ball->velocity().z, before + 0.1f);
}

TEST_F(TableTest, AMoveThatWouldNeverEndIsRefused) {
  // A speed of zero or below never covers the distance, and a comparison with NaN (0 / 0 in Lua)
  // is false, so an end test on it would never be met.
  for (const char* args : {"-1, 10", "0, 10", "0 / 0, 10", "4, 0 / 0"}) {
    SCOPED_TRACE(args);
    // Each case must log its own line; one left from the case before would satisfy the check.
    log_.Clear();
    Run(std::string("local o = T.SceneObject('Area'); area = o:AddComponent('TableDestruction'); area:Move(") + args +
        "); area:Radius(1, 1)");
    Step(3, 0.5);
    EXPECT_EQ(Eval<float>("area.transform.position.z"), 0.0f);
    EXPECT_TRUE(log_.Contains("TableDestruction.Move: speed"));
    // Destroy is called twice on purpose: the second call must do no harm.
    Run("area:Destroy(); area:Destroy()");
    Step(1);
  }
}

TEST_F(TableTest, RaycastHitRayInBothFormsWithAnEndlessRayAndLayer31) {
  auto wall = world_->CreateObject("Wall");
  wall->set_layer(31);
  wall->transform().set_position({0, 0, 40});
  wall->AddComponent<BoxCollider>()->set_size({10, 10, 1});
  // Lua integers have 64 bits, so 1 << 31 is a positive number there, while in a signed 32-bit
  // mask that bit is the sign. In the second form the vector of length 5 does not limit the ray,
  // which still hits at 39.5, the near face of a 1 m thick wall centred at 40. The mask -1 has
  // every bit set, so d can miss only through its length of 10.
  Run(R"(
    local U = Native.LuaUtils
    local ray = T.Ray(V3(0, 0, 0), V3(0, 0, 1))
    a = U.RaycastHitRay(ray, math.huge, 1 << 31)
    b = U.RaycastHitRay(V3(0, 0, 0), V3(0, 0, 5), 1 << 31, math.huge)
    c = U.RaycastHitRay(ray, math.huge, 1 << 30)
    d = U.RaycastHitRay(ray, 10, -1)
  )");
  EXPECT_EQ(Eval<std::string>("a.collider.gameObject.name"), "Wall");
  EXPECT_NEAR(Eval<float>("a.distance"), 39.5f, 1e-3f);
  EXPECT_NEAR(Eval<float>("b.point.z"), 39.5f, 1e-3f);
  EXPECT_TRUE(Eval<bool>("c.collider == nil and d.collider == nil"));  // wrong layer; too short
}

}  // namespace
}  // namespace torvo::testing
