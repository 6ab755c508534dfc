// The scripts decode game-server message bodies through the "protobuf.c" module, and register
// descriptor sets that ship with the scripts. The first byte picks which of the two is fed.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "torvo/lua/lua.h"
#include "torvo/lua/native_modules.h"

namespace {

std::unique_ptr<torvo::lua::State> decoder;

// Decoded values must encode, and the encoding must decode to the same value.
constexpr std::string_view kDecodeCheck = R"(
  local pb = require 'protobuf.c'
  pb.register(descriptors)
  local function same(a, b)
    if type(a) ~= type(b) or math.type(a) ~= math.type(b) then return false end
    if type(a) ~= 'table' then return a == b or (a ~= a and b ~= b) end
    for k, v in pairs(a) do if not same(v, b[k]) then return false end end
    for k in pairs(b) do if a[k] == nil then return false end end
    return true
  end
  function check(bytes)
    local ok, value = pcall(pb.decode, 'fuzz.Node', bytes)
    if not ok then return end
    local again = pb.decode('fuzz.Node', pb.encode('fuzz.Node', value))
    if not same(value, again) then error('protobuf round trip changed the message') end
  end)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  std::ifstream in(TORVO_FUZZ_DESCRIPTORS, std::ios::binary);
  const std::string descriptors{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (descriptors.empty()) torvo::fuzz::Fail("no descriptor set at " TORVO_FUZZ_DESCRIPTORS);
  decoder = std::make_unique<torvo::lua::State>();
  torvo::lua::RegisterNativeModules(*decoder);
  decoder->SetGlobal("descriptors", descriptors);
  decoder->Run(kDecodeCheck, "fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string rest(torvo::fuzz::Text(data + 1, size - 1));
  if (data[0] & 1) {
    decoder->Global("check").Call<void>(rest);
    decoder->Step();
    return 0;
  }
  // A descriptor set changes the pool it is added to, so each gets a fresh state.
  torvo::lua::State state;
  torvo::lua::RegisterNativeModules(state);
  state.SetGlobal("set", rest);
  state.Run("local pb = require 'protobuf.c'\nif pcall(pb.register, set) then pcall(pb.register, set) end", "fuzz");
  return 0;
}
