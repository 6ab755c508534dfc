// The VM wrapper: chunks, errors with tracebacks, environments, module loaders, references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "test_world.h"
#include "torvo/lua/lua.h"

namespace torvo::lua {
namespace {

using ::testing::HasSubstr;

TEST(LuaStateTest, RunReturnsResultsAndRaisesErrorsWithTraceback) {
  State s;
  auto results = s.Run("return 1 + 1, 'two'", "calc");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].As<int>(), 2);
  EXPECT_EQ(results[1].As<std::string>(), "two");

  try {
    // Neither call is a tail call, so both frames are still on the stack when error runs and the
    // traceback can name them. The "Launch:1:" prefix joins the chunk name to the line of the
    // error call, the first of three.
    s.Run("local function inner() error('boom') end\nlocal function outer() inner() end\nouter()",
          "Launch");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Launch:1: boom");
    EXPECT_THAT(e.traceback(), HasSubstr("stack traceback:"));
    EXPECT_THAT(e.traceback(), HasSubstr("'inner'"));
    EXPECT_THAT(e.traceback(), HasSubstr("in local 'outer'"));
  }
  try {
    // This one fails while compiling, before any code runs, yet must arrive as the same Error type
    // with a chunk name and line.
    s.Run("this is not lua", "bad");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.message(), HasSubstr("bad:1:"));
  }
  // A success, a runtime error and a syntax error have all gone through Run; each has to pop
  // whatever it pushed.
  EXPECT_EQ(lua_gettop(s.get()), 0);
}

TEST(LuaStateTest, NonStringErrorObjectsAreDescribed) {
  State s;
  try {
    // Lua adds a position only to string errors, and this table has no __tostring, so the message
    // can only describe its type.
    s.Run("error({})", "t");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "(error object is a table value)");
  }
}

TEST(LuaStateTest, EnvironmentTableKeepsAssignmentsAndSeesGlobals) {
  State s;
  Ref env = s.NewEnvironment();
  env.Set("self", 42);
  // self comes from the environment and string from the globals behind it: 42 + 3 = 45. The
  // assignment writes to the environment itself.
  s.Run("answer = self + #string.rep('x', 3)", "env", &env);
  EXPECT_EQ(env.Get<int>("answer"), 45);
  EXPECT_FALSE(s.Global("answer").valid());  // stayed in the environment
  EXPECT_TRUE(env["print"].is_function());   // found through __index
}

TEST(LuaStateTest, SetGlobalUnderAStrictGlobalsTableThrowsInsteadOfAborting) {
  State s;
  // Lua consults __newindex only for absent keys, so the first SetGlobal raises a Lua error.
  // Outside a protected call that would reach the panic handler and end the process.
  s.Run("setmetatable(_G, { __newindex = function(_, k) error('undeclared global ' .. k, 2) end })",
        "strict");
  EXPECT_THROW(s.SetGlobal("late", 1), Error);
  // Once rawset has created the key, __newindex no longer fires and the same SetGlobal goes
  // through.
  s.Run("rawset(_G, 'late', 0)", "t");
  s.SetGlobal("late", 2);
  EXPECT_EQ(s.Global("late").As<int>(), 2);
  EXPECT_EQ(lua_gettop(s.get()), 0);
}

TEST(LuaStateTest, CallsFunctionsWithTypedArgumentsAndResults) {
  State s;
  s.Run("function concat(a, b, n) return a .. b .. n end\n"
        "function pair() return 1, 2 end\n"
        "t = { f = function(x) return x * 2 end }",
        "defs");
  // The int must be pushed as a Lua integer; as a float it would be concatenated as 3.0.
  EXPECT_EQ(s.Global("concat").Call<std::string>("a", std::string("b"), 3), "ab3");
  EXPECT_EQ(s.Global("t.f").Call<lua_Integer>(21), 42);
  EXPECT_EQ(s.Global("pair").Call<std::vector<Ref>>().size(), 2u);
  Ref table = s.Eval<Ref>("return { 10, 20, x = 5 }");
  EXPECT_EQ(table.Length(), 2u);
  lua_Integer sum = 0;
  // Length counts just the sequence part, 10 and 20, while ForEach visits x as well: 10 + 20 + 5 =
  // 35.
  table.ForEach([&](const Ref&, const Ref& v) { sum += v.As<lua_Integer>(); });
  EXPECT_EQ(sum, 35);
  EXPECT_THROW(s.Global("concat").Call<int>("a", "b", 1), Error);  // result is not a number
  EXPECT_THROW(s.Global("missing").Call(), Error);
  EXPECT_EQ(lua_gettop(s.get()), 0);
}

TEST(LuaStateTest, ModuleLoadersAreConsultedInOrderAfterBuiltins) {
  State s;
  std::vector<std::string> asked;
  // A loader returns source text to claim a name, or nullopt to pass it on to the next loader. The
  // chunk receives the module name as its vararg, which the Launch source hands back.
  s.AddModuleLoader([&](std::string_view name) -> std::optional<std::string> {
    asked.emplace_back(name);
    if (name == "Launch") return "return { value = 7, name = ... }";
    if (name == "Broken") return "return {";
    if (name == "Throws") throw std::runtime_error("bundle unreadable");
    return std::nullopt;
  });
  s.AddModuleLoader([](std::string_view name) -> std::optional<std::string> {
    if (name == "Second") return "return 'second'";
    return std::nullopt;
  });
  EXPECT_EQ(s.Eval<int>("return require('Launch').value"), 7);
  EXPECT_EQ(s.Eval<std::string>("return require('Launch').name"), "Launch");
  EXPECT_EQ(s.Eval<std::string>("return require('Second')"), "second");
  EXPECT_EQ(s.Eval<std::string>("return require('string') == string and 'std' or 'other'"), "std");
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Launch"), 1);  // cached by require

  struct Case {
    const char* module;
    const char* message;
  };
  // One failure for each way a lookup can end badly: the source does not compile, the loader
  // throws a C++ exception that must surface as a Lua error, or both loaders decline.
  for (const Case& c : {Case{"Broken", "error loading module 'Broken'"},
                        Case{"Throws", "bundle unreadable"},
                        Case{"Nowhere", "no module 'Nowhere' in the module loaders"}}) {
    try {
      s.Run(std::string("require('") + c.module + "')", "req");
      ADD_FAILURE() << c.module;
    } catch (const Error& e) {
      EXPECT_THAT(e.message(), HasSubstr(c.message)) << c.module;
    }
  }
}

// A development folder: errors name the file and line, a reload runs the new code and its hook,
// and a broken edit keeps the module that works.
TEST(LuaStateTest, ModuleFolderServesFilesAndReloadsThem) {
  using torvo::testing::TempDir;
  TempDir dir;
  std::filesystem::create_directories(dir / "UI");
  auto save = [&](const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; };
  save("UI/Login.lua", "reloads = (reloads or 0)\nreturn { version = 1 }");
  save("Items.txt", "return 'data'");
  save("Bad.lua", "local x = 1\nerror('broken here')");
  State s;
  s.AddModuleFolder(dir.path());
  // A dot in a module name stands for a folder separator; ModuleFile below takes the slash form
  // for the same file.
  EXPECT_EQ(s.Eval<int>("return require('UI.Login').version"), 1);
  EXPECT_EQ(s.Eval<std::string>("return require('Items')"), "data");
  EXPECT_EQ(s.ModuleFile("UI/Login"), dir / "UI" / "Login.lua");
  try {
    s.Run("require('Bad')", "req");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_THAT(e.message(), HasSubstr((dir / "Bad.lua").string() + ":2: broken here"));
  }
  // The name itself is judged, not where it leads: "UI/../Bad" would resolve to the existing
  // Bad.lua and is still refused.
  for (const char* name : {"../x", "/etc/passwd", "UI/../Bad", "UI//Login"}) {
    EXPECT_TRUE(s.ModuleFile(name).empty()) << name;
    EXPECT_THROW(s.Run(std::string("require('") + name + "')", "req"), Error) << name;
  }

  EXPECT_FALSE(s.ReloadModule("Never"));
  save("UI/Login.lua", "local M = { version = 2 }\nfunction M.OnReload() reloads = reloads + 1 end\nreturn M");
  // The new source never resets the global counter, so it goes from 0 to 1 in OnReload and the
  // next check reads 2 * 10 + 1 = 21.
  EXPECT_TRUE(s.ReloadModule("UI.Login"));
  EXPECT_EQ(s.Eval<int>("return require('UI.Login').version * 10 + reloads"), 21);
  save("UI/Login.lua", "return {");
  try {
    s.ReloadModule("UI.Login");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_THAT(e.message(), HasSubstr((dir / "UI" / "Login.lua").string() + ":1:"));
  }
  // The failed reload must leave the cached module in place, so require still gives version 2.
  EXPECT_EQ(s.Eval<int>("return require('UI.Login').version"), 2);
  EXPECT_EQ(lua_gettop(s.get()), 0);
}

TEST(LuaStateTest, ReferencesAreReleasedAndQueuedFromOtherThreads) {
  State s;
  // Counts are compared with this baseline because the state may hold references of its own.
  const std::size_t base = s.stats().live_refs;
  {
    Ref t = s.NewTable();
    Ref copy = t;
    EXPECT_EQ(s.stats().live_refs, base + 2);
  }
  EXPECT_EQ(s.stats().live_refs, base);

  auto ref = std::make_unique<Ref>(s.NewTable());
  // A Lua state must not be touched by two threads at once, so a Ref dropped elsewhere is queued
  // and stays live until Step, on the owning thread, releases it.
  std::thread([&] { ref.reset(); }).join();
  EXPECT_EQ(s.stats().queued_releases, 1u);
  EXPECT_EQ(s.stats().live_refs, base + 1);
  s.Step();
  EXPECT_EQ(s.stats().queued_releases, 0u);
  EXPECT_EQ(s.stats().live_refs, base);
  EXPECT_GT(s.stats().bytes_in_use, 0u);
}

TEST(LuaStateTest, RefsOutliveTheirStateAsNoOps) {
  Ref fn;
  {
    State s;
    s.Run("function f() return 5 end", "f");
    fn = s.Global("f");
    EXPECT_EQ(fn.Call<int>(), 5);
  }
  EXPECT_FALSE(fn.alive());
  // With the state gone the call yields a zero value instead of throwing, unlike calling a missing
  // global in a live state.
  EXPECT_EQ(fn.Call<int>(), 0);
}

}  // namespace
}  // namespace torvo::lua
