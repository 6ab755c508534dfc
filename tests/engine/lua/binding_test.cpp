// The binding layer: a plain service class and an engine component bound the way the shell
// binds its classes, driven from Lua.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <thread>

#include "test_world.h"
#include "torvo/lua/lua.h"

namespace torvo::lua {
namespace {

using ::testing::HasSubstr;

// Offers one member of each kind the binder handles: methods, read-only and writable properties,
// plain and static fields, an enum and a callback. The last_ fields record what Send received, so
// tests can compare it with what the script passed.
class Socket {
 public:
  // The values skip 1, so converting an enumerator by position instead of by value would give the
  // wrong mode.
  enum class Mode { kIdle = 0, kConnected = 2 };

  int Send(int uplink, int id, std::string_view body) {
    last_uplink = uplink;
    last_id = id;
    last_body = std::string(body);
    return static_cast<int>(body.size());
  }
  bool IsConnect() const { return connected_; }
  void SetIsConnect(bool v) { connected_ = v; }
  int Version() const { return 3; }
  Mode mode() const { return mode_; }
  void set_mode(Mode m) { mode_ = m; }
  void Dispatch(std::int64_t seq, int id, const std::string& body) {
    // Calling an empty std::function throws std::bad_function_call, and the member is empty until
    // a script assigns it and again after it assigns nil.
    if (LuaDispatchEvent) LuaDispatchEvent(seq, id, body);
  }
  [[noreturn]] void Fail() { throw std::runtime_error("socket closed"); }

  // Shared by the whole process, so a test that sets it must put it back.
  static inline bool IsLog = false;
  std::int64_t _sendMsgIndex = 0;
  std::function<void(std::int64_t, int, std::string)> LuaDispatchEvent;
  int last_uplink = 0, last_id = 0;
  std::string last_body;

 private:
  bool connected_ = false;
  Mode mode_ = Mode::kIdle;
};

class Widget : public Component {
 public:
  const char* type_name() const override { return "Widget"; }
  int Clicks() const { return clicks; }
  void Click() { ++clicks; }
  int clicks = 0;
};

// The non-const reference is an out parameter: Lua passes only md5 and gets alternate back as a
// second result. 'mjabc' gives "/www/mjabc" and true.
std::string Path(const std::string& md5, bool& alternate) {
  alternate = md5.starts_with("mj");
  return "/www/" + md5;
}

class LuaBindingTest : public testing::WorldTest {
 protected:
  // Binds everything under Native. Several lambdas capture the fixture, so they may run only while
  // it lives. GetInstance returns the same shared_ptr each time, which adds an owner to the socket
  // but never makes a second one.
  LuaBindingTest() {
    BindCore(lua_);
    ClassBinder<Socket>(lua_, "Test.Socket")
        .StaticFunction("GetInstance", [this] { return socket_; })
        .Function("Send", &Socket::Send)
        .Function("Fail", &Socket::Fail)
        .Property("IsConnect", &Socket::IsConnect, &Socket::SetIsConnect)
        .Property("Version", &Socket::Version)
        .Property("Mode", &Socket::mode, &Socket::set_mode)
        .Field("_sendMsgIndex", &Socket::_sendMsgIndex)
        .StaticField("IsLog", &Socket::IsLog)
        .Field("LuaDispatchEvent", &Socket::LuaDispatchEvent)
        .Enum("Mode", {{"Idle", 0}, {"Connected", 2}})
        .StaticFunction("Echo64", [](std::int64_t v) { return v; })
        .StaticFunction("Relay", [this] { socket_->Dispatch(1, 2, "x"); })
        .StaticFunction("EchoString", [](const std::string& s) { return s; })
        .StaticFunction("EchoBytes", [](std::vector<std::uint8_t> b) { return b; })
        .StaticFunction("SpanSize", [](std::span<const std::uint8_t> b) { return b.size(); })
        .StaticFunction("Pick", [](int) { return std::string("int"); })
        .StaticFunction("Pick", [](std::string_view) { return std::string("string"); })
        .StaticFunction("Pick", [](int, int) { return std::string("int,int"); })
        .StaticFunction("Pick", [](const Vec3&) { return std::string("Vector3"); })
        .StaticFunction("Path", &Path)
        .StaticFunction("Totals", [](const std::map<std::string, std::vector<int>>& m) {
          // A key appears in the result only if its list has an element: { a = { 1, 2 }, b = {} }
          // gives a = 3 and no b.
          std::map<std::string, int> out;
          for (const auto& [k, v] : m) for (int x : v) out[k] += x;
          return out;
        });
    // Base lets scripts reach Component members such as enabled, name and gameObject through a
    // Widget.
    ClassBinder<Widget>(lua_, "Pellwyn.UI.Widget")
        .Base<Component>()
        .Function("Click", &Widget::Click)
        .Property("Clicks", &Widget::Clicks);
    RegisterComponent<Widget>(lua_);
  }

  // The message of the error the chunk raises.
  std::string ErrorOf(const std::string& chunk) {
    // The chunk is named "t", so expected messages start with "t:" and the line within the chunk.
    // A chunk that runs through gives "(no error)", which fails the comparison instead of passing
    // unnoticed.
    try {
      lua_.Run(chunk, "t");
    } catch (const Error& e) {
      return e.message();
    }
    return "(no error)";
  }

  std::shared_ptr<Socket> socket_ = std::make_shared<Socket>();
  // Declared last and so destroyed first, while socket_ is still there for the lambdas that use
  // it. A callback left in socket_ therefore outlives its state.
  State lua_;
};

TEST_F(LuaBindingTest, OperationsPropertiesFieldsAndEnumsReachTheObject) {
  // A failing assert in the script raises an error that Run throws, so it fails the test. The
  // checks after it confirm that the same writes reached the C++ object.
  lua_.Run(R"(
    local S = Native.Test.Socket
    local s = S.GetInstance()
    assert(s == S.GetInstance(), "one userdata per object")
    assert(s:Send(3, 1001, "hello") == 5)
    assert(s.IsConnect == false and s.Version == 3)
    s.IsConnect = true
    s.Mode = S.Mode.Connected
    s._sendMsgIndex = s._sendMsgIndex + 7
    assert(S.IsLog == false)
    S.IsLog = true
    S.helper = function() return 1 end   -- scripts may extend a class table
    assert(S.helper() == 1)
  )", "t");
  EXPECT_TRUE(Socket::IsLog);
  Socket::IsLog = false;
  EXPECT_EQ(socket_->last_uplink, 3);
  EXPECT_EQ(socket_->last_id, 1001);
  EXPECT_EQ(socket_->last_body, "hello");
  EXPECT_TRUE(socket_->IsConnect());
  EXPECT_EQ(socket_->mode(), Socket::Mode::kConnected);
  EXPECT_EQ(socket_->_sendMsgIndex, 7);
  // An empty stack shows that the calls above left no values behind.
  EXPECT_EQ(lua_gettop(lua_.get()), 0);
}

// The argument count singles out Pick(1, 2); the other three overloads take one argument and are
// told apart by its type. A boolean fits none of them, and the error lists the types that were
// passed.
TEST_F(LuaBindingTest, OverloadsAreChosenByCountAndType) {
  EXPECT_EQ(lua_.Eval<std::string>("return Native.Test.Socket.Pick(1)"), "int");
  EXPECT_EQ(lua_.Eval<std::string>("return Native.Test.Socket.Pick('a')"), "string");
  EXPECT_EQ(lua_.Eval<std::string>("return Native.Test.Socket.Pick(1, 2)"), "int,int");
  EXPECT_EQ(lua_.Eval<std::string>("return Native.Test.Socket.Pick(Native.Torvo.Vector3(1, 2, 3))"),
            "Vector3");
  EXPECT_EQ(ErrorOf("Native.Test.Socket.Pick(true)"), "t:1: no overload of 'Pick' takes (boolean)");
}

TEST_F(LuaBindingTest, ErrorsNameTheOperationAndTheArgument) {
  struct Case {
    const char* chunk;
    const char* message;
  };
  // Argument numbers leave out self: in s:Send(1, nil, 'x') the nil is #2. 1 << 40 is a valid Lua
  // integer but does not fit the int parameter, so it must be refused, not truncated. The last row
  // shows a C++ exception arriving as a Lua error that names the operation.
  const Case cases[] = {
      {"local s = Native.Test.Socket.GetInstance()\ns:Send(1, nil, 'x')",
       "t:2: bad argument #2 to 'Send' (number expected, got nil)"},
      {"Native.Test.Socket.GetInstance():Send(1.5, 1, 'x')",
       "t:1: bad argument #1 to 'Send' (number has no integer representation)"},
      {"Native.Test.Socket.GetInstance():Send(1 << 40, 1, 'x')",
       "t:1: bad argument #1 to 'Send' (integer out of range)"},
      {"Native.Test.Socket.GetInstance():Send(1, 2, {})",
       "t:1: bad argument #3 to 'Send' (string expected, got table)"},
      {"local s = Native.Test.Socket.GetInstance()\ns.Send(nil, 1, 2, 'x')",
       "t:2: calling 'Send' on bad self (Test.Socket expected, got nil)"},
      {"Native.Test.Socket.GetInstance().Send(Native.Torvo.Vector3(), 1, 2, 'x')",
       "t:1: calling 'Send' on bad self (Test.Socket expected, got Torvo.Vector3)"},
      {"Native.Test.Socket.GetInstance().Version = 4", "t:1: property 'Version' of Test.Socket is read-only"},
      {"Native.Test.Socket.GetInstance().Nope = 4", "t:1: Test.Socket has no member 'Nope' to set"},
      {"Native.Test.Socket.GetInstance():Fail()", "t:1: error in 'Fail': socket closed"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.chunk), c.message) << c.chunk;
  EXPECT_EQ(lua_gettop(lua_.get()), 0);
}

TEST_F(LuaBindingTest, SixtyFourBitIntegersAndBytesArriveExactly) {
  // 2^62 + 1 needs 63 bits, while a double holds 53, so any detour through a Lua float would round
  // it to 2^62 and fail the comparison.
  const std::int64_t big = (std::int64_t{1} << 62) + 1;
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  Ref echo = lua_.Global("Native.Test.Socket.Echo64");
  EXPECT_EQ(echo.Call<std::int64_t>(big), big);
  EXPECT_EQ(echo.Call<std::int64_t>(min), min);
  EXPECT_TRUE(lua_.Eval<bool>("return Native.Test.Socket.Echo64(math.mininteger) == math.mininteger"));
  socket_->_sendMsgIndex = big;
  EXPECT_TRUE(lua_.Eval<bool>("return Native.Test.Socket.GetInstance()._sendMsgIndex == (1 << 62) + 1"));

  // The explicit length keeps the embedded zeros, and 0xff is not valid UTF-8, so neither C-string
  // handling nor text conversion would return these five bytes unchanged.
  const std::string bytes("a\0b\0\xff", 5);
  for (const char* fn : {"EchoString", "EchoBytes"}) {
    auto back = lua_.Global(std::string("Native.Test.Socket.") + fn).Call<std::string>(bytes);
    EXPECT_EQ(back, bytes) << fn;
  }
  // The doubled backslash leaves the escape for Lua to read, giving the five bytes a, 0, b, 0, c.
  EXPECT_EQ(lua_.Eval<int>("return Native.Test.Socket.SpanSize('a\\0b\\0c')"), 5);
}

TEST_F(LuaBindingTest, OutParametersAndContainersConvert) {
  lua_.Run("p, mj = Native.Test.Socket.Path('mjabc')", "t");
  EXPECT_EQ(lua_.Global("p").As<std::string>(), "/www/mjabc");
  EXPECT_TRUE(lua_.Global("mj").As<bool>());

  EXPECT_EQ(lua_.Eval<int>("return Native.Test.Socket.Totals({ a = { 1, 2 }, b = {} }).a"), 3);
  // The message gives the path to the bad value, first the map key and then the list position,
  // because the argument number alone would not locate it.
  EXPECT_EQ(ErrorOf("Native.Test.Socket.Totals({ a = { 1, 'x' } })"),
            "t:1: bad argument #1 to 'Totals' (entry 'a': element #2: number expected, got string)");
  // {1, 2, 3, 4, [5] = 0, [8] = 0, [16] = 0, ..., [2^39] = 0} has a border of 2^39: the
  // conversion must not reserve a vector of that size.
  EXPECT_EQ(ErrorOf("local src = { 'return { 1, 2, 3, 4, [5] = 0' }\n"
                    "for i = 3, 39 do src[#src + 1] = ', [' .. (1 << i) .. '] = 0' end\n"
                    "local t = load(table.concat(src) .. ' }')()\nassert(rawlen(t) == 1 << 39)\n"
                    "Native.Test.Socket.Totals({ a = t })"),
            "t:5: bad argument #1 to 'Totals' (entry 'a': element #6: number expected, got nil)");
}

TEST_F(LuaBindingTest, CallbacksCarryArgumentsAndReleaseTheirReference) {
  // Taken as a baseline, since the fixture's own bindings may already hold references.
  const std::size_t base = lua_.stats().live_refs;
  lua_.Run(R"(
    got = {}
    weak = setmetatable({}, { __mode = "v" })
    local f = function(seq, id, body) got = { seq = seq, id = id, body = body } end
    weak[1] = f
    local s = Native.Test.Socket.GetInstance()
    s.LuaDispatchEvent = f
    assert(s.LuaDispatchEvent == f, "the same Lua function comes back")
  )", "t");
  // Storing the function takes one reference, and reading it back for the comparison leaves no
  // further one.
  EXPECT_EQ(lua_.stats().live_refs, base + 1);

  const std::int64_t seq = (std::int64_t{1} << 62) + 1;
  socket_->Dispatch(seq, 42, std::string("x\0y", 3));
  EXPECT_EQ(lua_.Global("got").Get<std::int64_t>("seq"), seq);
  EXPECT_EQ(lua_.Global("got").Get<int>("id"), 42);
  EXPECT_EQ(lua_.Global("got").Get<std::string>("body"), std::string("x\0y", 3));

  lua_.Run("Native.Test.Socket.GetInstance().LuaDispatchEvent = nil", "t");
  EXPECT_EQ(lua_.stats().live_refs, base);
  // The weak table does not keep the function alive, so once the field is nil a full collection
  // must clear weak[1]. An entry that stayed would mean something still holds the function.
  lua_.CollectGarbage();
  EXPECT_TRUE(lua_.Eval<bool>("return weak[1] == nil"));
}

TEST_F(LuaBindingTest, CallbackErrorsStopAtTheGuardLoggedOnceAndDeadStatesMakeCallbacksNoOps) {
  lua_.Run("Native.Test.Socket.GetInstance().LuaDispatchEvent = function() error('handler broke') end", "t");
  // There is no Lua code below this call to catch the error, so it has to be logged and stopped
  // before it reaches the C++ caller.
  EXPECT_NO_THROW(socket_->Dispatch(1, 2, ""));
  const auto lines = log_.Texts(LogLevel::kException);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("t:1: handler broke\nstack traceback:\n"));
  EXPECT_EQ(log_.Lines().size(), 1u);  // logged once, at one level

  auto other = std::make_unique<State>();
  other->Run("function f(seq) hit = seq end", "t");
  // The std::function belongs to the second state but outlives it below, and must notice that when
  // called.
  auto cb = other->Global("f").As<std::function<void(std::int64_t)>>();
  cb(9);
  EXPECT_EQ(other->Global("hit").As<int>(), 9);
  other.reset();
  cb(10);  // no state: nothing happens
}

TEST_F(LuaBindingTest, AFailingCallbackGivesItsCallerTheDefaultAndTheScriptAboveGoesOn) {
  // Results of a failing call: the type's default, whatever went wrong inside.
  struct Case {
    const char* source;
    const char* logged;
  };
  const Case cases[] = {
      {"return function() error('no count') end", "t:1: no count"},
      {"return function() return 'seven' end", "bad result"},   // a result that does not convert
      {"return function() Native.Test.Socket.GetInstance():Fail() end", "socket closed"},  // a C++ throw inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    log_.Clear();
    auto count = lua_.Eval<std::function<int()>>(c.source, "t");
    // Starts at -1, so the 0 expected below must have come from the call, as the default for int.
    int got = -1;
    EXPECT_NO_THROW(got = count());
    EXPECT_EQ(got, 0);
    EXPECT_EQ(log_.Texts(LogLevel::kException).size(), 1u);
    EXPECT_TRUE(log_.Contains(c.logged)) << ::testing::PrintToString(log_.Texts(LogLevel::kException));
  }

  // A script whose C++ call runs a failing callback: the error stays in the callback, the
  // script goes on past the call.
  log_.Clear();
  // The calls nest: the script calls Relay, Relay calls Dispatch, and Dispatch calls back into
  // Lua. The error must end at the inner callback, or the line setting after would never run.
  lua_.Run(R"(
    local s = Native.Test.Socket.GetInstance()
    s.LuaDispatchEvent = function() error('inner') end
    Native.Test.Socket.Relay()
    after = true
  )", "t");
  EXPECT_TRUE(lua_.Global("after").As<bool>());
  EXPECT_EQ(log_.Count("t:3: inner"), 1u);
}

TEST_F(LuaBindingTest, ACallbackHandedToAnotherStateStillCallsItsOwnFunction) {
  lua_.Run("Native.Test.Socket.GetInstance().LuaDispatchEvent = function(seq) hit = seq end", "t");
  State other;
  // The callback crosses as a std::function, so the other state gets something that calls back
  // into lua_. That is why hit is set in lua_.
  other.SetGlobal("cb", socket_->LuaDispatchEvent);
  other.Run("cb(7, 1, 'x')", "other");
  EXPECT_EQ(lua_.Global("hit").As<int>(), 7);
}

TEST_F(LuaBindingTest, CallbackFromAnotherThreadIsAProgrammingError) {
  auto cb = lua_.Eval<std::function<void()>>("return function() hit = true end");
#ifndef NDEBUG
  // The death test runs the statement in a child process, so the abort does not end this test run.
  EXPECT_DEATH(std::thread([&] { cb(); }).join(), "off the Lua state's thread");
#else
  // Without assertions the call is refused with an error line and never reaches the VM.
  std::thread([&] { cb(); }).join();
  EXPECT_EQ(log_.Texts(LogLevel::kError),
            std::vector<std::string>{"Lua callback called off the Lua state's thread; call ignored"});
  // The global was never set, so the function did not run.
  EXPECT_FALSE(lua_.Global("hit").valid());
#endif
}

TEST_F(LuaBindingTest, CopyingACallbackOnAnotherThreadLeavesTheVmAlone) {
  auto cb = lua_.Eval<std::function<void()>>("return function() hit = true end");
  // This count already includes the reference held by cb, which is why it ends at refs - 1.
  const std::size_t refs = lua_.stats().live_refs;
  std::function<void()> copy;
  std::thread([&] { copy = cb; }).join();  // a fresh registry reference would be taken here
  EXPECT_EQ(lua_.stats().live_refs, refs);
  // The copy must keep working after the original is gone, so the two share one reference that
  // lasts as long as either of them.
  cb = nullptr;
  copy();
  EXPECT_TRUE(lua_.Global("hit").As<bool>());
  std::thread([&] { copy = nullptr; }).join();
  // The last copy was dropped on a thread that must not touch the VM. The count is checked after a
  // Step on the state's own thread, by which time the reference must have been released.
  lua_.Step();
  EXPECT_EQ(lua_.stats().live_refs, refs - 1);
}

TEST_F(LuaBindingTest, AFinalizerCalledByHandLeavesAnUnusableUserdataNotADoubleFree) {
  // The finalizer is called twice on its own object, then on a string and on a userdata of another
  // type, and must put up with all of them. The emptied userdata loses its type, hence "got
  // userdata", and GetInstance must make a new one instead of handing it out again.
  EXPECT_EQ(ErrorOf("local s = Native.Test.Socket.GetInstance()\nlocal gc = getmetatable(s).__gc\n"
                    "gc(s); gc(s); gc('x'); gc(io.stdout)\n"
                    "assert(Native.Test.Socket.GetInstance() ~= s)\ns:Send(1, 2, 'x')"),
            "t:5: calling 'Send' on bad self (Test.Socket expected, got userdata)");
  lua_.CollectGarbage();
  // Only the fixture's own pointer is left. A higher count would mean a leaked share.
  EXPECT_EQ(socket_.use_count(), 1);  // each userdata released its share once
}

TEST_F(LuaBindingTest, DestroyedEngineObjectsReadAsNullAndRefuseCalls) {
  auto object = world_->CreateObject("button");
  auto widget = object->AddComponent<Widget>();
  lua_.SetGlobal("obj", object);
  lua_.Run(R"(
    w = obj:GetComponent("Widget")
    assert(w == obj:GetComponent(Native.Pellwyn.UI.Widget))
    w:Click()
    w.enabled = false             -- a Component property, through the base
    assert(w.name == "button" and w.gameObject == obj)
    assert(not Native.Torvo.IsNull(w) and Native.Torvo.IsNull(nil))
  )", "t");
  EXPECT_EQ(widget->clicks, 1);
  EXPECT_FALSE(widget->enabled());

  // The script's globals w and obj still hold their userdata after this, so the checks below cover
  // handles that outlive their object.
  world_->DestroyImmediate(object);
  // Both variables are still non-nil in Lua, so scripts need IsNull, not a comparison with nil, to
  // detect a destroyed object.
  EXPECT_TRUE(lua_.Eval<bool>("return Native.Torvo.IsNull(w) and Native.Torvo.IsNull(obj)"));
  EXPECT_EQ(ErrorOf("w:Click()"), "t:1: calling 'Click' on a destroyed Pellwyn.UI.Widget");
  // Reading a property is refused like a method call, instead of returning nil.
  EXPECT_EQ(ErrorOf("return w.Clicks"), "t:1: calling 'Clicks' on a destroyed Pellwyn.UI.Widget");
  EXPECT_EQ(ErrorOf("obj:SetActive(true)"), "t:1: calling 'SetActive' on a destroyed Torvo.SceneObject");
  EXPECT_EQ(lua_.Eval<std::string>("return tostring(w)"), "null");
}

}  // namespace
}  // namespace torvo::lua
