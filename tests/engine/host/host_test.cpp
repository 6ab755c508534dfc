/*
 * Tests the bridge through which the engine calls classes and objects of its host platform, and
 * the messages that come back. The default host knows no classes, so calls on it fail.
 * ScriptedHost plays a platform: a test registers classes, objects and answers, makes calls, then
 * inspects the recorded calls. In the other direction, SendMessage looks up an object by name and
 * offers the method to its receiver components.
 */
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/host/host_bridge.h"

namespace {

using torvo::HostObject;
using torvo::HostType;
using torvo::HostValue;
using torvo::ScriptedHost;

TEST(HostBridgeTest, DesktopHostHasNoClasses) {
  // Clearing the current host makes Current() return the default one, so the test does not depend
  // on a host set earlier.
  torvo::HostBridge::SetCurrent(nullptr);
  auto& host = torvo::HostBridge::Current();
  auto found = host.FindClass("com.example.Main");
  EXPECT_EQ(found.status().code(), torvo::StatusCode::kNotFound);
  EXPECT_NE(found.status().detail().find("com.example.Main"), std::string::npos);
  // The handle is an arbitrary non-null value; this host gave none out, and each call must still
  // return a failure.
  EXPECT_FALSE(host.CallStatic(HostObject{1}, "Run", {}, HostType::kVoid));
  EXPECT_FALSE(host.CallMethod(HostObject{1}, "Run", {}, HostType::kInt));
  EXPECT_FALSE(host.GetStaticField(HostObject{1}, "F", HostType::kObject));
}

TEST(HostBridgeTest, ScriptedHostRecordsAndAnswers) {
  ScriptedHost host;
  HostObject cls = host.AddClass("com.example.Main");
  HostObject obj = host.AddObject("sdk");
  host.SetAnswer(cls, "Instance", obj);
  host.SetAnswer(obj, "Size", std::int32_t{7});
  host.SetAnswer(obj, "Name", std::string("n"));

  EXPECT_EQ(std::get<HostObject>(*host.FindClass("com.example.Main")), cls);
  EXPECT_FALSE(host.FindClass("com.example.Other"));
  EXPECT_EQ(std::get<HostObject>(*host.GetStaticField(cls, "Instance", HostType::kObject)), obj);
  // One argument of each of five kinds is passed. The last, 2 to the power 40, does not fit in 32
  // bits, so a narrowed copy would differ in the comparison below.
  std::vector<HostValue> args{std::string("a"), std::int32_t{1}, true, 2.5f, std::int64_t{1} << 40};
  auto size = host.CallMethod(obj, "Size", args, HostType::kInt);
  ASSERT_TRUE(size) << size.status();
  EXPECT_EQ(std::get<std::int32_t>(*size), 7);
  // A void call succeeds without a prepared answer, unlike the "Missing" call below, which expects
  // a string.
  EXPECT_TRUE(host.CallStatic(cls, "Fire", {}, HostType::kVoid));

  // Failures: a result of another type, a result without an answer, an object used as a class,
  // a null handle.
  using torvo::StatusCode;
  EXPECT_EQ(host.CallMethod(obj, "Name", {}, HostType::kBool).status().code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(host.CallMethod(obj, "Missing", {}, HostType::kString).status().code(), StatusCode::kNotFound);
  EXPECT_EQ(host.CallStatic(obj, "Size", {}, HostType::kInt).status().code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(host.CallMethod(HostObject{}, "Size", {}, HostType::kInt).status().code(), StatusCode::kInvalidArgument);

  // Failed calls are recorded too: "Size" was called once with success, once on an object used as
  // a class, and once on a null handle.
  ASSERT_EQ(host.CallsOf("Size").size(), 3u);
  const auto call = host.CallsOf("Size").front();
  EXPECT_EQ(call.kind, ScriptedHost::CallKind::kCallMethod);
  EXPECT_EQ(call.target, "sdk");
  EXPECT_EQ(call.args, args);
  // The nine are two class lookups, one field read, the good "Size" call, "Fire" and the four
  // failures.
  EXPECT_EQ(host.calls().size(), 9u);
}

class Receiver : public torvo::Component, public torvo::HostMessageReceiver {
 public:
  // Returning false means the method is not handled here, which SendMessage turns into its own
  // failure and a log line.
  bool OnHostMessage(std::string_view method, const std::string& text) override {
    if (method != "Event") return false;
    texts.push_back(text);
    return true;
  }
  std::vector<std::string> texts;
};

class SendMessageTest : public torvo::testing::WorldTest {};

TEST_F(SendMessageTest, RoutesByObjectNameAndMethod) {
  auto object = world_->CreateObject("Bridge");
  // A component that is no receiver is added first, so delivery has to look past it to find the
  // one that is.
  object->AddComponent<torvo::Component>();
  auto receiver = object->AddComponent<Receiver>();
  EXPECT_TRUE(torvo::SendMessage(*world_, "Bridge", "Event", "a,b"));
  EXPECT_EQ(receiver->texts, std::vector<std::string>{"a,b"});

  // An unknown method and an unknown object both fail, but each leaves a different log line, so
  // the two mistakes can be told apart.
  EXPECT_FALSE(torvo::SendMessage(*world_, "Bridge", "Other", "x"));
  EXPECT_FALSE(torvo::SendMessage(*world_, "Nobody", "Event", "x"));
  EXPECT_EQ(receiver->texts.size(), 1u);
  EXPECT_TRUE(log_.Contains("Bridge has no receiver for Other"));
  EXPECT_TRUE(log_.Contains("no active object named Nobody"));
}

}  // namespace
