// The "rapidjson" Lua module (API in torvo/lua/native_modules.h).
//
// Lua errors are raised only from the module's entry functions, after the C++ work (documents,
// buffers) is finished and destroyed; the inner functions report failure by returning false
// with a message in `error`.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <charconv>
#include <string>
#include <string_view>

#include <locale.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "torvo/lua/native_modules.h"

namespace torvo::lua {
namespace {

// Encoder counts tables against this limit, while PushJson counts scalars as a level too.
constexpr int kMaxDepth = 512;
// Only the addresses of these two variables matter: they serve as registry keys that no other code
// in the process can hit by chance.
char kArrayKey;   // registry: the array marker metatable
char kObjectKey;  // registry: the object marker metatable

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

enum class Kind { kArray, kObject, kUnmarked };

// Compares the metatable by identity with the two in the registry, so a table with some other
// metatable counts as unmarked whatever fields that has.
Kind MarkOf(lua_State* L, int index) {
  if (!lua_getmetatable(L, index)) return Kind::kUnmarked;
  Kind kind = Kind::kUnmarked;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kArrayKey);
  if (lua_rawequal(L, -1, -2)) kind = Kind::kArray;
  lua_pop(L, 1);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectKey);
  if (lua_rawequal(L, -1, -2)) kind = Kind::kObject;
  // Removes the second marker and the metatable, leaving the stack as it was.
  lua_pop(L, 2);
  return kind;
}

// Non-empty with keys exactly 1..n.
bool IsSequence(lua_State* L, int index, lua_Unsigned* length) {
  // Distinct integers from 1 up whose maximum equals their count must be exactly 1..n. Keys 1, 2
  // and 4 give maximum 4 and count 3, so such a table is written as an object. The index must not
  // be relative, as the loop pushes onto the stack.
  lua_Unsigned count = 0;
  lua_Integer max = 0;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    lua_pop(L, 1);
    // Lua stores a float key such as 2.0 as the integer 2, so this test does not miss whole
    // numbers.
    if (!lua_isinteger(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    lua_Integer k = lua_tointeger(L, -1);
    if (k < 1) {
      lua_pop(L, 1);
      return false;
    }
    if (k > max) max = k;
    ++count;
  }
  *length = count;
  return count > 0 && static_cast<lua_Unsigned>(max) == count;
}

class Encoder {
 public:
  Encoder(lua_State* L, Writer& w) : L_(L), w_(w) {}
  std::string error;

  // Writes one value of whatever type. False means a message in error or a refusal by the writer,
  // for which DoEncode has a general text.
  bool Value(int index, int depth) {
    index = lua_absindex(L_, index);
    switch (lua_type(L_, index)) {
      case LUA_TNIL: return w_.Null();
      case LUA_TBOOLEAN: return w_.Bool(lua_toboolean(L_, index) != 0);
      case LUA_TNUMBER:
        // Keeping the two number types apart preserves them across a round trip: 1 is written as
        // 1, and 1.0 as 1.0.
        if (lua_isinteger(L_, index)) return w_.Int64(lua_tointeger(L_, index));
        if (!std::isfinite(lua_tonumber(L_, index))) return Fail("cannot encode NaN or infinity");
        return w_.Double(lua_tonumber(L_, index));
      case LUA_TSTRING: {
        std::size_t n = 0;
        const char* s = lua_tolstring(L_, index, &n);
        return w_.String(s, static_cast<rapidjson::SizeType>(n));
      }
      case LUA_TLIGHTUSERDATA:
        // The null pointer is the module's "null" value, which PushJson also produces. Other light
        // userdata cannot be encoded.
        if (lua_touserdata(L_, index) == nullptr) return w_.Null();
        break;
      case LUA_TTABLE: return Table(index, depth);
      default: break;
    }
    return Fail(std::string("cannot encode a ") + luaL_typename(L_, index) + " value");
  }

 private:
  bool Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  bool Table(int index, int depth) {
    // A table that contains itself would recurse without end. This check stops it after 512
    // levels.
    if (depth >= kMaxDepth) return Fail("nesting too deep (or a cyclic table)");
    if (!lua_checkstack(L_, 4)) return Fail("Lua stack exhausted");
    Kind kind = MarkOf(L_, index);
    lua_Unsigned n = 0;
    // A marker wins over the contents, and the keys are scanned only for unmarked tables. An empty
    // unmarked table is no sequence and becomes {}.
    if (kind == Kind::kArray || (kind == Kind::kUnmarked && IsSequence(L_, index, &n))) {
      // In a marked array, keys outside 1..n are not written, and a nil inside the range becomes
      // null.
      if (kind == Kind::kArray) n = lua_rawlen(L_, index);
      w_.StartArray();
      for (lua_Unsigned i = 1; i <= n; ++i) {
        lua_rawgeti(L_, index, static_cast<lua_Integer>(i));
        bool ok = Value(-1, depth + 1);
        lua_pop(L_, 1);
        if (!ok) return false;
      }
      return w_.EndArray();
    }
    w_.StartObject();
    lua_pushnil(L_);
    while (lua_next(L_, index)) {
      // The key's type decides the branch because lua_tolstring would convert a number key in
      // place and break lua_next.
      if (lua_type(L_, -2) == LUA_TSTRING) {
        std::size_t len = 0;
        const char* k = lua_tolstring(L_, -2, &len);
        w_.Key(k, static_cast<rapidjson::SizeType>(len));
      } else if (lua_isinteger(L_, -2)) {
        // JSON keys are strings, so the integer key 10 is written as "10" and decodes as a string
        // key.
        std::string k = std::to_string(lua_tointeger(L_, -2));
        w_.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
      } else {
        std::string type = luaL_typename(L_, -2);
        lua_pop(L_, 2);
        return Fail("cannot encode a table key of type " + type);
      }
      bool ok = Value(-1, depth + 1);
      // Leaves the key for lua_next. On failure the key has to go as well, so that the stack is
      // balanced for the caller.
      lua_pop(L_, 1);
      if (!ok) {
        lua_pop(L_, 1);
        return false;
      }
    }
    return w_.EndObject();
  }

  lua_State* L_;
  Writer& w_;
};

// Pushes the decoded value; false (nothing pushed) when Lua's stack runs out.
bool PushJson(lua_State* L, const rapidjson::Value& v, int depth) {
  // Scalars count as a level: a number inside 511 arrays passes, inside 512 it does not. The three
  // slots hold a table, a key and a value.
  if (depth >= kMaxDepth || !lua_checkstack(L, 3)) return false;
  switch (v.GetType()) {
    // A Lua nil would drop the member from its table or leave a hole in the array, so null gets a
    // value of its own.
    case rapidjson::kNullType: lua_pushlightuserdata(L, nullptr); return true;
    case rapidjson::kFalseType: lua_pushboolean(L, 0); return true;
    case rapidjson::kTrueType: lua_pushboolean(L, 1); return true;
    case rapidjson::kStringType: lua_pushlstring(L, v.GetString(), v.GetStringLength()); return true;
    case rapidjson::kNumberType:
      // Unsigned values above 2^63 - 1 do not fit a Lua integer and become floats:
      // 18446744073709551615 turns into about 1.8446744073709552e19.
      if (v.IsInt64()) lua_pushinteger(L, v.GetInt64());
      else lua_pushnumber(L, v.GetDouble());
      return true;
    case rapidjson::kArrayType: {
      lua_createtable(L, static_cast<int>(v.Size()), 0);
      lua_Integer i = 1;
      for (const auto& item : v.GetArray()) {
        // Drops the half-built table, keeping the promise that a failure pushes nothing.
        if (!PushJson(L, item, depth + 1)) return lua_pop(L, 1), false;
        lua_rawseti(L, -2, i++);
      }
      // The marker lets an empty array be encoded as [] again. Objects need none, since their
      // string keys, or the lack of keys, already make Table write an object.
      lua_rawgetp(L, LUA_REGISTRYINDEX, &kArrayKey);
      lua_setmetatable(L, -2);
      return true;
    }
    case rapidjson::kObjectType: {
      lua_createtable(L, 0, static_cast<int>(v.MemberCount()));
      for (const auto& m : v.GetObject()) {
        lua_pushlstring(L, m.name.GetString(), m.name.GetStringLength());
        if (!PushJson(L, m.value, depth + 1)) return lua_pop(L, 2), false;
        // When a name occurs twice in an object, the later member replaces the earlier one.
        lua_rawset(L, -3);
      }
      return true;
    }
  }
  return false;
}

// 1: result pushed; -1: error message pushed.
int DoEncode(lua_State* L) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  Encoder encoder(L, writer);
  // Makes index 1 exist even without an argument, so encode() gives null, and drops surplus
  // arguments.
  lua_settop(L, 1);
  if (!encoder.Value(1, 0)) {
    std::string msg = "rapidjson.encode: " + (encoder.error.empty() ? std::string("cannot encode") : encoder.error);
    lua_pushlstring(L, msg.data(), msg.size());
    return -1;
  }
  lua_pushlstring(L, buffer.GetString(), buffer.GetSize());
  return 1;
}

// The reader's events, forwarded to a document, with numbers converted here: the reader's own
// conversion rounds long numbers off in its fast path (a decoded float would not survive encode
// and decode again), and its precise path counts the leading zeros of a zero significand
// ("0e300"), which is undefined.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(rapidjson::Document& doc) : doc_(doc) {}
  bool too_big() const { return too_big_; }

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  // Under kParseNumbersAsStringsFlag numbers arrive through RawNumber. The typed number events
  // still have to exist, because the reader's template refers to them.
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(std::int64_t i) { return doc_.Int64(i); }
  bool Uint64(std::uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool StartObject() { return doc_.StartObject(); }
  bool EndObject(rapidjson::SizeType n) { return doc_.EndObject(n); }
  bool StartArray() { return doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return doc_.EndArray(n); }

  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    // The copy also supplies the terminating zero that strtod_l needs.
    const std::string text(s, n);  // the reader has checked the JSON number syntax
    const char* end = text.data() + text.size();
    // Text with a point or an exponent stays a float, so 1e2 decodes as 100.0. Other numbers try
    // signed, then unsigned 64 bits, and end up as a double if neither holds them.
    if (text.find_first_of(".eE") == std::string::npos) {
      std::int64_t i = 0;
      if (auto r = std::from_chars(text.data(), end, i); r.ec == std::errc() && r.ptr == end) {
        // "-0" is no integer: Lua would lose its sign.
        return i == 0 && text[0] == '-' ? doc_.Double(-0.0) : doc_.Int64(i);
      }
      std::uint64_t u = 0;
      // from_chars accepts no minus sign for an unsigned type, so -9223372036854775809 fails here
      // and goes on to strtod_l.
      if (auto r = std::from_chars(text.data(), end, u); r.ec == std::errc() && r.ptr == end) return doc_.Uint64(u);
    }
    // strtod rounds correctly; in the C locale whatever locale the scripts set.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const double d = strtod_l(text.c_str(), nullptr, c_locale);
    // An overflow such as 1e999 gives infinity. Returning false stops the reader, and the flag
    // lets DoDecode name the real cause. An underflow to zero is accepted.
    if (std::isinf(d)) {
      too_big_ = true;
      return false;
    }
    return doc_.Double(d);
  }

 private:
  rapidjson::Document& doc_;
  bool too_big_ = false;
};

int DoDecode(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) {
    lua_pushfstring(L, "bad argument #1 to 'decode' (string expected, got %s)", luaL_typename(L, 1));
    return -1;
  }
  std::size_t n = 0;
  // The pointer stays valid while the string remains at stack index 1, which lasts through the
  // whole decode.
  const char* text = lua_tolstring(L, 1, &n);
  rapidjson::Document doc;
  DocumentBuilder builder(doc);
  rapidjson::ParseResult result;
  auto parse = [&](rapidjson::Document&) {
    rapidjson::MemoryStream bytes(text, n);
    // This wrapper skips a leading UTF-8 byte order mark.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    rapidjson::Reader reader;
    // Iterative parsing: deep input cannot exhaust the C stack.
    result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, builder);
    return !result.IsError();
  };
  // Populate takes the finished root from the document's internal stack if parse returns true. The
  // lambda can ignore its argument because builder already writes to the same document.
  doc.Populate(parse);
  if (result.IsError()) {
    const char* reason = builder.too_big() ? "Number too big to be stored in double."
                                           : rapidjson::GetParseError_En(result.Code());
    lua_pushfstring(L, "rapidjson.decode: %s at offset %d", reason, static_cast<int>(result.Offset()));
    return -1;
  }
  // The iterative parser sets no depth limit of its own, so too deep a document is refused at this
  // point, when it is turned into Lua values.
  if (!PushJson(L, doc, 0)) {
    lua_pushliteral(L, "rapidjson.decode: nesting too deep");
    return -1;
  }
  return 1;
}

int Encode(lua_State* L) {
  int n = DoEncode(L);
  if (n < 0) return lua_error(L);
  return n;
}

int Decode(lua_State* L) {
  int n = DoDecode(L);
  if (n < 0) return lua_error(L);
  return n;
}

// Sets the metatable on the caller's own table and returns that table, replacing any metatable it
// had. No C++ objects are alive here, so luaL_checktype may raise its error directly.
int Mark(lua_State* L, const void* key) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  lua_rawgetp(L, LUA_REGISTRYINDEX, key);
  lua_setmetatable(L, 1);
  return 1;
}
int MarkArray(lua_State* L) { return Mark(L, &kArrayKey); }
int MarkObject(lua_State* L) { return Mark(L, &kObjectKey); }
// Reports the marker, not the shape: a plain {1, 2} gives false although encode writes it as an
// array.
int IsArray(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && MarkOf(L, 1) == Kind::kArray);
  return 1;
}

}  // namespace

int OpenRapidJson(lua_State* L) {
  for (const void* key : {static_cast<const void*>(&kArrayKey), static_cast<const void*>(&kObjectKey)}) {
    // An existing marker is kept. Replacing it when the module is opened again in the same state
    // would make tables marked earlier look unmarked.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TNIL) {
      lua_createtable(L, 0, 1);
      lua_pushstring(L, key == &kArrayKey ? "array" : "object");
      lua_setfield(L, -2, "__jsontype");
      lua_rawsetp(L, LUA_REGISTRYINDEX, key);
    }
    // Pops the marker that was found, or the nil that was there before the new one was stored.
    lua_pop(L, 1);
  }
  const luaL_Reg functions[] = {{"encode", Encode}, {"decode", Decode}, {"array", MarkArray},
                                {"object", MarkObject}, {"isarray", IsArray}, {nullptr, nullptr}};
  luaL_newlib(L, functions);
  // The same null pointer that decode pushes, so scripts can compare a decoded value with this
  // field.
  lua_pushlightuserdata(L, nullptr);
  lua_setfield(L, -2, "null");
  return 1;
}

}  // namespace torvo::lua
