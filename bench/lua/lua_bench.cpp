// Cost of a bound C++ operation called from a Lua loop, against the same operation written
// by hand as a raw lua_CFunction. The target is a bound call at most 1.5 times the raw one.
#include <benchmark/benchmark.h>

#include "torvo/lua/lua.h"

namespace {

using namespace torvo::lua;

// Each benchmark makes its own Lua state, exposes one operation to it and passes RunLoop two
// snippets: setup that keeps the callee or object in a local, and the expression to repeat.
// RunLoop joins them into one Lua function and times calls to it, so every case carries the same
// loop overhead. Registration must come before RunLoop, because the setup looks the names up.
constexpr int kCallsPerIteration = 1000;

int Add(int a, int b) { return a + b; }

int RawAdd(lua_State* L) {
  const lua_Integer a = luaL_checkinteger(L, 1);
  const lua_Integer b = luaL_checkinteger(L, 2);
  // The cast to int gives the same result type as the bound Add.
  lua_pushinteger(L, static_cast<int>(a + b));
  return 1;
}

struct Counter {
  int value = 0;
  int Bump(int by) { return value += by; }
  int Value() const { return value; }
};

// A loop calling `expr` kCallsPerIteration times; compiled once, called per iteration.
void RunLoop(benchmark::State& bench, State& lua, const char* setup, const char* call) {
  // The call text may use s, the previous result: add(s, 1) takes s from 0 to 1000 in one run.
  std::string chunk = std::string("local f = ...\n") + setup +
                      "\nreturn function()\n  local s = 0\n  for i = 1, " +
                      std::to_string(kCallsPerIteration) + " do s = " + call + " end\n  return s\nend";
  Ref loop = lua.Run(chunk, "bench").at(0);
  for (auto _ : bench) benchmark::DoNotOptimize(loop.Call<lua_Integer>());
  // Counts single Lua calls, so 50 iterations report 50,000 items.
  bench.SetItemsProcessed(bench.iterations() * kCallsPerIteration);
}

void BM_RawCFunctionAdd(benchmark::State& bench) {
  State lua;
  lua_register(lua.get(), "RawAdd", RawAdd);
  RunLoop(bench, lua, "local add = RawAdd", "add(s, 1)");
}
BENCHMARK(BM_RawCFunctionAdd);

void BM_BoundStaticAdd(benchmark::State& bench) {
  State lua;
  struct Math {};
  ClassBinder<Math>(lua, "Bench.Math").StaticFunction("Add", &Add);
  RunLoop(bench, lua, "local add = Native.Bench.Math.Add", "add(s, 1)");
}
BENCHMARK(BM_BoundStaticAdd);

void BM_BoundOverloadedAdd(benchmark::State& bench) {
  State lua;
  struct Math {};
  // Two overloads share one name, so the two-argument call includes the cost of telling them
  // apart.
  ClassBinder<Math>(lua, "Bench.Math")
      .StaticFunction("Add", &Add)
      .StaticFunction("Add", [](int a) { return a; });
  RunLoop(bench, lua, "local add = Native.Bench.Math.Add", "add(s, 1)");
}
BENCHMARK(BM_BoundOverloadedAdd);

void BM_BoundInstanceMethod(benchmark::State& bench) {
  State lua;
  auto counter = std::make_shared<Counter>();
  ClassBinder<Counter>(lua, "Bench.Counter").Function("Bump", &Counter::Bump).Property("Value", &Counter::Value);
  lua.SetGlobal("counter", counter);
  RunLoop(bench, lua, "local c = counter", "c:Bump(1)");
}
BENCHMARK(BM_BoundInstanceMethod);

void BM_BoundPropertyRead(benchmark::State& bench) {
  State lua;
  auto counter = std::make_shared<Counter>();
  ClassBinder<Counter>(lua, "Bench.Counter").Function("Bump", &Counter::Bump).Property("Value", &Counter::Value);
  lua.SetGlobal("counter", counter);
  // Nothing calls Bump here, so each read returns 0.
  RunLoop(bench, lua, "local c = counter", "c.Value");
}
BENCHMARK(BM_BoundPropertyRead);

}  // namespace

BENCHMARK_MAIN();
