// A Lua script driving the bound physics classes: it builds a floor and a body, pushes the body,
// and casts against what it built, with masks up to layer 31.
#include <gmock/gmock.h>

#include "physics_fixture.h"
#include "torvo/lua/lua.h"
#include "torvo/physics/physics_components.h"

namespace torvo::testing {
namespace {

// Globals that a chunk assigns without local, such as body and ball_sphere, stay in the one Lua
// state and are what the next chunk and the Eval calls read. Locals such as T end with their
// chunk, so each chunk fetches it again.
class PhysicsLuaTest : public PhysicsTest {
 protected:
  PhysicsLuaTest() {
    lua::BindCore(lua_);
    BindPhysics(lua_);
  }
  lua::State lua_;
};

TEST_F(PhysicsLuaTest, AScriptBuildsPushesAndQueries) {
  lua_.Run(R"(
    local T = Native.Torvo
    local floor = T.SceneObject("Floor")
    floor.transform.position = T.Vector3(0, -0.5, 0)
    floor:AddComponent("BoxCollider").size = T.Vector3(40, 1, 40)
    local ball = T.SceneObject("Ball")
    ball.transform.position = T.Vector3(0, 0.5, 0)
    ball.layer = 31
    local sphere = ball:AddComponent("SphereCollider")
    sphere.radius = 0.5
    body = ball:AddComponent("Rigidbody")
    body.mass = 2
    body:AddForce(T.Vector3(4, 0, 0), T.ForceMode.VelocityChange)
    ball_sphere = sphere
  )", "build");
  // VelocityChange is not divided by the mass of 2, so x comes to 4 and not 2; the wide tolerance
  // leaves room for a small loss during the step.
  Simulate(1);
  EXPECT_NEAR(lua_.Eval<float>("return body.velocity.x"), 4.0f, 0.2f);

  // The ray starts 5 above the ball's centre and the radius is 0.5, hence a distance of 4.5. The
  // ball is on layer 31 and the floor is not, so bit 30 matches neither. In Lua 1 << 31 is the
  // positive integer 2147483648, which must still arrive as the top bit, while -1 stands for all
  // layers.
  lua_.Run(R"(
    local T = Native.Torvo
    local from = body.transform.position + T.Vector3(0, 5, 0)
    local hit = T.Physics.Raycast(T.Ray(from, T.Vector3(0, -1, 0)), math.huge, 1 << 31)
    hit_name = hit.collider and hit.collider.gameObject.name
    hit_distance = hit.distance
    local missed = T.Physics.Raycast(from, T.Vector3(0, -1, 0), math.huge, 1 << 30)
    missed_nil = missed.collider == nil
    local every = T.Physics.Raycast(from, T.Vector3(0, -1, 0), math.huge, -1)
    every_name = every.collider.gameObject.name
    near = T.Physics.OverlapSphere(T.Vector3(0, 0, 0), 100)
    mask = T.LayerMask.GetMask("Default")
    bounds_y = ball_sphere.bounds.size.y
    attached = ball_sphere.attachedRigidbody == body
  )", "query");
  EXPECT_EQ(lua_.Eval<std::string>("return hit_name"), "Ball");
  EXPECT_NEAR(lua_.Eval<float>("return hit_distance"), 4.5f, 0.05f);
  EXPECT_TRUE(lua_.Eval<bool>("return missed_nil"));
  EXPECT_EQ(lua_.Eval<std::string>("return every_name"), "Ball");
  // The floor and the ball, each once.
  EXPECT_EQ(lua_.Eval<int>("return #near"), 2);
  EXPECT_EQ(lua_.Eval<int>("return mask"), 1);
  EXPECT_NEAR(lua_.Eval<float>("return bounds_y"), 1.0f, 1e-3f);
  EXPECT_TRUE(lua_.Eval<bool>("return attached"));
  // A mask wider than 32 bits is an argument error, named as such.
  EXPECT_THROW(lua_.Run("Native.Torvo.Physics.Raycast(Native.Torvo.Vector3(0,0,0), Native.Torvo.Vector3(0,1,0), 1, 1 << 40)",
                        "wide"),
               lua::Error);
}

}  // namespace
}  // namespace torvo::testing
