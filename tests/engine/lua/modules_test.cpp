// The native modules: rapidjson, protobuf.c (checked against protoc) and lpeg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_world.h"
#include "torvo/lua/native_modules.h"

namespace torvo::lua {
namespace {

using ::testing::HasSubstr;

// Tests the native Lua modules from scripts: JSON encoding and decoding, LPeg patterns and
// protobuf messages. One fixture registers the modules and turns raised errors into text for
// matching; a derived fixture adds message descriptors and runs protoc as the reference,
// exchanging data through files in a temporary directory. ReadFile opens them in binary mode so
// that no byte is translated, and returns an empty string when the file cannot be read, which
// callers have to rule out themselves.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LuaModulesTest : public ::testing::Test {
 protected:
  LuaModulesTest() { RegisterNativeModules(lua_); }

  // Returns a marker text when the chunk raises nothing, so a HasSubstr check on the expected
  // message then fails and prints it. Exceptions other than Error pass through and fail the test.
  std::string ErrorOf(const std::string& chunk) {
    try {
      lua_.Run(chunk, "t");
    } catch (const Error& e) {
      return e.message();
    }
    return "(no error)";
  }

  State lua_;
};

TEST_F(LuaModulesTest, JsonRoundTripsKeepKindsNullAndExactIntegers) {
  lua_.Run(R"(
    json = require "rapidjson"
    local v = json.decode('{"a":[1,2,{"b":null}],"e":[],"o":{},"big":9223372036854775807,' ..
                          '"min":-9223372036854775808,"f":0.5,"s":"x\\u0000y","t":true}')
    assert(v.a[2] == 2 and v.a[3].b == json.null)
    assert(math.type(v.big) == "integer" and v.big == math.maxinteger and v.min == math.mininteger)
    assert(v.f == 0.5 and v.s == "x\0y" and #v.s == 3 and v.t == true)
    assert(json.isarray(v.e) and not json.isarray(v.o))
    again = json.decode(json.encode(v))
  )", "t");
  EXPECT_TRUE(lua_.Eval<bool>("return json.isarray(again.e) and again.big == math.maxinteger"));

  struct Case {
    const char* lua;
    const char* json;
  };
  // A plain empty table encodes as an object, so an empty list needs json.array. A table with a
  // gap, such as keys 1 and 3, also becomes an object with string keys. The value 2^62 + 1 has no
  // exact double, so its digits show that integers are written directly.
  const Case cases[] = {
      {"{}", "{}"},
      {"{1, 2, 3}", "[1,2,3]"},
      {"json.array({})", "[]"},
      {"json.object({1})", R"({"1":1})"},
      {"{[1] = 'a', [3] = 'c'}", R"({"1":"a","3":"c"})"},
      {"{(1 << 62) + 1, -0.25, json.null, false}", "[4611686018427387905,-0.25,null,false]"},
      {"{s = 'q\"\\n'}", R"({"s":"q\"\n"})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lua_.Eval<std::string>(std::string("return json.encode(") + c.lua + ")"), c.json) << c.lua;
}

TEST_F(LuaModulesTest, JsonFloatsDecodeCorrectlyRounded) {
  // Lua's own reader rounds correctly; decode must give the same double, or the float would not
  // survive encode and decode again.
  for (const char* text : {"1844650477773700377737095", "2.2250738585072011e-308", "0.30000000000000004441",
                           "1.7976931348623157e308", "123456789012345678901234567890e-10", "0e300",
                           "-0.0e-999", "18446744073709551616"}) {
    // Passing the text as a global keeps it a string, so tonumber and decode start from the same
    // characters. The samples include values near the smallest normal and at the largest double,
    // and 2^64, which no longer fits a Lua integer.
    lua_.SetGlobal("text", std::string(text));
    EXPECT_TRUE(lua_.Eval<bool>(R"(
      local json = require "rapidjson"
      local v = json.decode(text)
      return v == tonumber(text) and json.decode(json.encode(v)) == v)")) << text;
  }
}

TEST_F(LuaModulesTest, JsonErrorsAreClear) {
  // Global, so that the chunks passed to ErrorOf below can use it without loading the module
  // again.
  lua_.Run("json = require 'rapidjson'", "t");
  EXPECT_THAT(ErrorOf("json.decode('{\"a\": [1, 2,')"), HasSubstr("rapidjson.decode: "));
  // Offsets count from 0: the stray x follows "[1]" and a space, at index 4.
  EXPECT_THAT(ErrorOf("json.decode('[1] x')"), HasSubstr("at offset 4"));
  EXPECT_THAT(ErrorOf("json.decode('')"), HasSubstr("at offset 0"));
  EXPECT_THAT(ErrorOf("json.decode('[1e400]')"), HasSubstr("Number too big to be stored in double"));
  // A table that contains itself has no end, so the encoder's depth limit must stop it with an
  // error.
  EXPECT_THAT(ErrorOf("local t = {} t.t = t json.encode(t)"), HasSubstr("nesting too deep"));
  EXPECT_THAT(ErrorOf("json.encode({0/0})"), HasSubstr("NaN"));
  EXPECT_THAT(ErrorOf("json.encode({[true] = 1})"), HasSubstr("table key of type boolean"));
  EXPECT_THAT(ErrorOf("json.encode(print)"), HasSubstr("cannot encode a function"));
  // Every failed call must leave the Lua stack as it was; leftovers would pile up with each caught
  // error.
  EXPECT_EQ(lua_gettop(lua_.get()), 0);
}

TEST_F(LuaModulesTest, LpegIsUsableFromAChunk) {
  // The commas are matched but not captured, so the table holds "12", "3" and "456". Joining them
  // with plus signs shows both the split and the order.
  EXPECT_EQ(lua_.Eval<std::string>(R"(
    local lpeg = require "lpeg"
    local digits = lpeg.C(lpeg.R("09") ^ 1)
    local list = lpeg.Ct(digits * ("," * digits) ^ 0)
    return table.concat(list:match("12,3,456"), "+")
  )"),
            "12+3+456");
}

// protoc is the reference: the same message written as text is encoded by protoc and by us.
class LuaProtobufTest : public LuaModulesTest {
 protected:
  LuaProtobufTest() {
    // The descriptor set is binary and goes in as a global string, since it could not be spliced
    // into source text. It is registered twice to check that repeating the same set raises no
    // error.
    lua_.SetGlobal("descriptors", ReadFile(TORVO_LUA_TEST_DESCRIPTORS));
    lua_.Run("pb = require 'protobuf.c'\npb.register(descriptors)\npb.register(descriptors)", "setup");
  }

  // Runs protoc with `mode` ("--encode" or "--decode") on `input`; its standard output.
  std::string Protoc(const std::string& mode, const std::string& input) {
    const auto in = dir_ / "in";
    const auto out = dir_ / "out";
    // The temporary stream is closed at the end of this statement, so the input is completely
    // written before protoc starts.
    std::ofstream(in, std::ios::binary) << input;
    const std::string cmd = std::string(TORVO_PROTOC) + " " + mode + "=torvo.test.Player -I " +
                            TORVO_LUA_TEST_PROTO_DIR + " test_messages.proto < " + in.string() + " > " +
                            out.string();
    // A failed run is recorded but does not stop here, so the result may be empty or incomplete.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFile(out);
  }

  testing::TempDir dir_;
};

TEST_F(LuaProtobufTest, EncodeMatchesProtocByteForByte) {
  // Raw string, so the octal escapes in blob reach protoc unchanged; the script writes the same
  // bytes in Lua's decimal form. The map has a single entry, which keeps its encoded order out of
  // the byte comparison.
  const std::string text = R"(
    uid: 4611686018427387905
    delta: -9223372036854775808
    big: 18446744073709551615
    name: "hero"
    blob: "a\000b\377"
    kind: KIND_BOSS
    items { id: 1 name: "sword" }
    items { id: 2 name: "shield" }
    scores: [3, -1, 2147483647]
    best { id: 9 name: "crown" }
    stats { key: "hp" value: 100 }
    ratio: 0.5
    online: true
    crc: 4294967295
    note: "hi"
  )";
  const std::string reference = Protoc("--encode", text);
  // Stops when protoc produced nothing, as an empty reference would make the comparison worthless.
  ASSERT_FALSE(reference.empty());

  // Lua integers are signed, so the largest unsigned 64-bit value is written as -1, which has the
  // same bits. The decoder below gives it back as -1 as well.
  const auto ours = lua_.Eval<std::string>(R"(
    return pb.encode("torvo.test.Player", {
      uid = (1 << 62) + 1, delta = math.mininteger, big = -1, name = "hero", blob = "a\0b\255",
      kind = "KIND_BOSS", items = { { id = 1, name = "sword" }, { id = 2, name = "shield" } },
      scores = { 3, -1, 2147483647 }, best = { id = 9, name = "crown" }, stats = { hp = 100 },
      ratio = 0.5, online = true, crc = 4294967295, note = "hi" })
  )");
  EXPECT_EQ(ours, reference);
  EXPECT_THAT(Protoc("--decode", ours), HasSubstr("uid: 4611686018427387905"));

  lua_.SetGlobal("wire", reference);
  // Enums can be encoded by name or number but decode to the number, here 7 for KIND_BOSS.
  // Decoding an empty input gives the defaults: 0, an empty string and an empty list, while an
  // unset message field is nil.
  lua_.Run(R"(
    local p = pb.decode("torvo.test.Player", wire)
    assert(p.uid == (1 << 62) + 1 and p.delta == math.mininteger and p.big == -1)
    assert(p.blob == "a\0b\255" and p.kind == 7 and p.crc == 4294967295)
    assert(#p.items == 2 and p.items[2].name == "shield" and p.best.id == 9)
    assert(#p.scores == 3 and p.scores[2] == -1 and p.stats.hp == 100)
    assert(p.note == "hi" and p.code == nil and p.online == true and p.ratio == 0.5)
    local empty = pb.decode("torvo.test.Player", "")
    assert(empty.uid == 0 and empty.name == "" and empty.best == nil and #empty.items == 0)
    assert(pb.encode("torvo.test.Player", { kind = 1 }) == pb.encode("torvo.test.Player", { kind = "KIND_HERO" }))
  )", "t");
}

TEST_F(LuaProtobufTest, BadInputRaisesClearErrors) {
  struct Case {
    const char* chunk;
    const char* message;
  };
  // An error inside a nested message names the nested type, as in torvo.test.Item.id, where 1 <<
  // 40 exceeds the field's range. The three bytes of 255 all announce a following byte, so the
  // number they start never ends.
  const Case cases[] = {
      {"pb.encode('torvo.test.Nope', {})", "unknown message type 'torvo.test.Nope'"},
      {"pb.encode('torvo.test.Player', { level = 3 })", "unknown field 'level' in message 'torvo.test.Player'"},
      {"pb.encode('torvo.test.Player', { uid = 'x' })", "field 'torvo.test.Player.uid': integer expected, got string"},
      {"pb.encode('torvo.test.Player', { items = { { id = 1 << 40 } } })", "field 'torvo.test.Item.id': integer out of range"},
      {"pb.encode('torvo.test.Player', { kind = 'KIND_GHOST' })", "unknown value 'KIND_GHOST' of enum 'torvo.test.Kind'"},
      {"pb.encode('torvo.test.Player', { [1] = 2 })", "has a key of type number"},
      {"pb.decode('torvo.test.Player', '\\255\\255\\255')", "cannot parse 'torvo.test.Player' from 3 bytes"},
      {"pb.register('garbage')", "not a serialized FileDescriptorSet"},
  };
  for (const Case& c : cases) EXPECT_THAT(ErrorOf(c.chunk), HasSubstr(c.message)) << c.chunk;
  EXPECT_EQ(lua_gettop(lua_.get()), 0);
}

}  // namespace
}  // namespace torvo::lua
