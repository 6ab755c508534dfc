// The scripts decode JSON from the network through the "rapidjson" module.
#include <memory>

#include "fuzz_support.h"
#include "torvo/lua/lua.h"
#include "torvo/lua/native_modules.h"

namespace {
// One VM serves the whole run: the initializer creates it and defines the global check in it, and
// every input then calls that same function. Globals changed by one input would still be there for
// the next.
std::unique_ptr<torvo::lua::State> state;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  state = std::make_unique<torvo::lua::State>();
  // Has to come before Run, because the chunk's first statement requires 'rapidjson' and would
  // fail without the module.
  torvo::lua::RegisterNativeModules(*state);
  // Whatever decode accepts and encode can write must read back as the same value.
  state->Run(R"(
    local json = require 'rapidjson'
    local function same(a, b)
      if type(a) ~= type(b) or math.type(a) ~= math.type(b) then return false end
      if type(a) ~= 'table' then return a == b end
      if json.isarray(a) ~= json.isarray(b) then return false end
      for k, v in pairs(a) do if not same(v, b[k]) then return false end end
      for k in pairs(b) do if a[k] == nil then return false end end
      return true
    end
    function check(text)
      local ok, value = pcall(json.decode, text)
      if not ok then return end
      local written
      ok, written = pcall(json.encode, value)
      if not ok then return end
      if not same(value, json.decode(written)) then error('json round trip changed ' .. written) end
    end)", "fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // check returns quietly when decode or encode refuses, so refused input is no finding. The
  // second decode is not under pcall: written text that cannot be read back raises an error, just
  // as a changed value does.
  state->Global("check").Call<void>(std::string(torvo::fuzz::Text(data, size)));
  state->Step();
  return 0;
}
