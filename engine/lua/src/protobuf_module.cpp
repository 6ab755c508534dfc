// The "protobuf.c" Lua module (API in torvo/lua/native_modules.h): dynamic messages from
// descriptor sets the scripts register.
//
// Each entry function does its C++ work in an inner function that returns -1 with the message
// pushed; the Lua error is raised after the messages and strings of that work are destroyed.
#include <limits>
#include <memory>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include "torvo/core/status.h"
#include "torvo/lua/native_modules.h"

namespace torvo::lua {
namespace {

namespace gp = google::protobuf;
using FD = gp::FieldDescriptor;

// Bounds the recursion in both directions. A Lua table that contains itself thus ends in an error
// from Filler instead of exhausting the C stack.
constexpr int kMaxDepth = 100;

// One per Lua state that required the module; the factory's messages die before the pool.
struct Module {
  // Starts empty, with no link to the program's generated descriptors, so even
  // google/protobuf/timestamp.proto has to be registered before a file that imports it.
  gp::DescriptorPool pool;
  // Holds the pool's address. Members are destroyed in reverse order, so this one must stay
  // declared after the pool.
  gp::DynamicMessageFactory factory{&pool};
};

// Reads upvalue 1 of the running C function, so it works only below a function that OpenProtobuf
// registered with the Module as upvalue.
Module& ModuleOf(lua_State* L) { return *static_cast<Module*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Lua copies the bytes, so the message may be a temporary. The -1 is what Entry looks for.
int PushFailure(lua_State* L, const std::string& message) {
  lua_pushlstring(L, message.data(), message.size());
  return -1;
}

// Joins the errors of one file into a single line, as in "a.proto: M.x: first; a.proto: M.y:
// second", since a Lua error carries one message.
class Collector final : public gp::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const gp::Message*,
                ErrorLocation, const std::string& message) override {
    if (!text.empty()) text += "; ";
    text += filename + ": " + element + ": " + message;
  }
  std::string text;
};

// --- Lua -> message ----------------------------------------------------------------------------
class Filler {
 public:
  explicit Filler(lua_State* L) : L_(L) {}
  std::string error;

  // Fills m from the table at index by looking up each key as a field name. The Lua stack is back
  // at its old height on success and on failure, which the lua_next loops of the callers rely on.
  bool Message(int index, gp::Message& m, int depth) {
    // A relative index would point elsewhere once the loop pushes its key and value.
    index = lua_absindex(L_, index);
    const gp::Descriptor* d = m.GetDescriptor();
    if (depth >= kMaxDepth) return Fail("message '" + d->full_name() + "' nested too deep");
    // One level holds at most a key and value here plus a key and value in Field's map loop.
    // Nested messages reserve their own slots when they get here.
    if (!lua_checkstack(L_, 6)) return Fail("Lua stack exhausted");
    lua_pushnil(L_);
    while (lua_next(L_, index)) {
      // The type test has to come before lua_tostring, which would turn a number key into a string
      // in place and confuse the next lua_next.
      if (lua_type(L_, -2) != LUA_TSTRING) {
        std::string type = luaL_typename(L_, -2);
        lua_pop(L_, 2);
        return Fail("message '" + d->full_name() + "' has a key of type " + type +
                    "; field names are strings");
      }
      std::string name = lua_tostring(L_, -2);
      const FD* f = d->FindFieldByName(name);
      if (!f) {
        lua_pop(L_, 2);
        return Fail("unknown field '" + name + "' in message '" + d->full_name() + "'");
      }
      // Field leaves the value where it is. The pop after it uncovers the key, which lua_next
      // needs to go on and which a failure has to remove as well.
      bool ok = Field(-1, m, f, depth);
      lua_pop(L_, 1);
      if (!ok) {
        lua_pop(L_, 1);
        return false;
      }
    }
    return true;
  }

 private:
  // Keeps the first message and returns false, so that callers can write return Fail(...) and pass
  // the result straight up.
  bool Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }
  bool Mismatch(const FD* f, const char* expected, int index) {
    return Fail("field '" + f->full_name() + "': " + expected + " expected, got " + luaL_typename(L_, index));
  }

  // Sorts out the shape of the field: one value, a map or a list. Value then converts the single
  // elements.
  bool Field(int index, gp::Message& m, const FD* f, int depth) {
    index = lua_absindex(L_, index);
    if (!f->is_repeated()) return Value(index, m, f, false, depth);
    if (lua_type(L_, index) != LUA_TTABLE) return Mismatch(f, "table", index);
    if (f->is_map()) {
      const FD* kf = f->message_type()->map_key();
      const FD* vf = f->message_type()->map_value();
      lua_pushnil(L_);
      while (lua_next(L_, index)) {
        // Reflection shows a map field as a repeated field of entry messages, so a pair becomes a
        // new entry whose key and value are set like singular fields.
        gp::Message* entry = m.GetReflection()->AddMessage(&m, f, &ModuleFactory());
        // The key at -2 must keep its type for lua_next. Value reads it without converting it in
        // place, because its string cases first check that it is a string already.
        bool ok = Value(-2, *entry, kf, false, depth) && Value(-1, *entry, vf, false, depth);
        lua_pop(L_, 1);
        if (!ok) {
          lua_pop(L_, 1);
          return false;
        }
      }
      return true;
    }
    // The raw length ignores a __len metamethod. A nil between 1 and n is not skipped: Value
    // reports it as a type mismatch.
    const lua_Unsigned n = lua_rawlen(L_, index);
    for (lua_Unsigned i = 1; i <= n; ++i) {
      lua_rawgeti(L_, index, static_cast<lua_Integer>(i));
      bool ok = Value(-1, m, f, true, depth);
      lua_pop(L_, 1);
      if (!ok) return false;
    }
    return true;
  }

  // Submessages come from the same factory as the top-level prototype, so their types match those
  // the parent message was built with.
  gp::MessageFactory& ModuleFactory() { return ModuleOf(L_).factory; }

  // Takes whatever Lua converts to an integer without loss: 3, 3.0 and "3" give 3, while 3.5 is a
  // mismatch. Both bounds are inclusive.
  bool Integer(int index, const FD* f, lua_Integer lo, lua_Integer hi, lua_Integer* out) {
    if (!lua_isinteger(L_, index)) {
      int isnum = 0;
      lua_Integer v = lua_tointegerx(L_, index, &isnum);
      if (!isnum) return Mismatch(f, "integer", index);
      *out = v;
    } else {
      *out = lua_tointeger(L_, index);
    }
    if (*out < lo || *out > hi) return Fail("field '" + f->full_name() + "': integer out of range");
    return true;
  }

  // Converts one Lua value to the field's C++ type and stores it, appending when add is true and
  // overwriting otherwise. Reflection has a separate call for each type, hence the long switch.
  bool Value(int index, gp::Message& m, const FD* f, bool add, int depth) {
    index = lua_absindex(L_, index);
    const gp::Reflection* r = m.GetReflection();
    constexpr lua_Integer kMin = std::numeric_limits<lua_Integer>::min();
    constexpr lua_Integer kMax = std::numeric_limits<lua_Integer>::max();
    lua_Integer i = 0;
    switch (f->cpp_type()) {
      case FD::CPPTYPE_INT32:
        // The range check comes before the narrowing cast, so 2147483648 is reported as out of
        // range instead of wrapping to -2147483648.
        if (!Integer(index, f, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), &i))
          return false;
        add ? r->AddInt32(&m, f, static_cast<std::int32_t>(i)) : r->SetInt32(&m, f, static_cast<std::int32_t>(i));
        return true;
      case FD::CPPTYPE_UINT32:
        if (!Integer(index, f, 0, std::numeric_limits<std::uint32_t>::max(), &i)) return false;
        add ? r->AddUInt32(&m, f, static_cast<std::uint32_t>(i)) : r->SetUInt32(&m, f, static_cast<std::uint32_t>(i));
        return true;
      case FD::CPPTYPE_INT64:
        if (!Integer(index, f, kMin, kMax, &i)) return false;
        add ? r->AddInt64(&m, f, i) : r->SetInt64(&m, f, i);
        return true;
      case FD::CPPTYPE_UINT64:  // two's complement above 2^63 - 1
        // The full signed range is let through: -1 is stored as 18446744073709551615, and
        // PushValue casts it back to -1.
        if (!Integer(index, f, kMin, kMax, &i)) return false;
        add ? r->AddUInt64(&m, f, static_cast<std::uint64_t>(i)) : r->SetUInt64(&m, f, static_cast<std::uint64_t>(i));
        return true;
      case FD::CPPTYPE_DOUBLE:
      case FD::CPPTYPE_FLOAT: {
        // Stricter than Integer: the string "1.5" is refused, while the integer 2 is a Lua number
        // and becomes 2.0.
        if (lua_type(L_, index) != LUA_TNUMBER) return Mismatch(f, "number", index);
        const double v = lua_tonumber(L_, index);
        // A float field rounds to single precision, so 0.1 comes back from decode as about
        // 0.10000000149.
        if (f->cpp_type() == FD::CPPTYPE_DOUBLE) add ? r->AddDouble(&m, f, v) : r->SetDouble(&m, f, v);
        else add ? r->AddFloat(&m, f, static_cast<float>(v)) : r->SetFloat(&m, f, static_cast<float>(v));
        return true;
      }
      case FD::CPPTYPE_BOOL: {
        // Lua's truthiness is not applied here: 0 or "true" is an error.
        if (lua_type(L_, index) != LUA_TBOOLEAN) return Mismatch(f, "boolean", index);
        const bool v = lua_toboolean(L_, index) != 0;
        add ? r->AddBool(&m, f, v) : r->SetBool(&m, f, v);
        return true;
      }
      case FD::CPPTYPE_STRING: {
        // Numbers are refused rather than formatted. This case covers both string and bytes
        // fields.
        if (lua_type(L_, index) != LUA_TSTRING) return Mismatch(f, "string", index);
        std::size_t n = 0;
        const char* s = lua_tolstring(L_, index, &n);
        // The explicit length keeps zero bytes inside the data, which bytes fields may hold.
        add ? r->AddString(&m, f, std::string(s, n)) : r->SetString(&m, f, std::string(s, n));
        return true;
      }
      case FD::CPPTYPE_ENUM: {
        const gp::EnumDescriptor* e = f->enum_type();
        int number = 0;
        // A string is taken as a value name, so "1" is looked up as a name and not read as the
        // number 1.
        if (lua_type(L_, index) == LUA_TSTRING) {
          const gp::EnumValueDescriptor* v = e->FindValueByName(lua_tostring(L_, index));
          if (!v)
            return Fail("field '" + f->full_name() + "': unknown value '" + lua_tostring(L_, index) +
                        "' of enum '" + e->full_name() + "'");
          number = v->number();
        } else {
          if (!Integer(index, f, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), &i))
            return false;
          number = static_cast<int>(i);
          // Closed (proto2) enums have no room for numbers they do not name.
          if (!e->FindValueByNumber(number) && e->file()->syntax() != gp::FileDescriptor::SYNTAX_PROTO3)
            return Fail("field '" + f->full_name() + "': unknown number " + std::to_string(number) +
                        " of enum '" + e->full_name() + "'");
        }
        // The number is stored as it is, so an open proto3 enum keeps a value its descriptor does
        // not name.
        add ? r->AddEnumValue(&m, f, number) : r->SetEnumValue(&m, f, number);
        return true;
      }
      case FD::CPPTYPE_MESSAGE: {
        if (lua_type(L_, index) != LUA_TTABLE) return Mismatch(f, "table", index);
        // The submessage is created before its table is read, so an empty table still makes the
        // field present.
        gp::Message* sub = add ? r->AddMessage(&m, f, &ModuleFactory()) : r->MutableMessage(&m, f, &ModuleFactory());
        // The top-level message has depth 0, so 100 levels can be filled and the next one fails
        // the check in Message.
        return Message(index, *sub, depth + 1);
      }
    }
    return Fail("field '" + f->full_name() + "': unsupported type");
  }

  lua_State* L_;
};

// --- message -> Lua ----------------------------------------------------------------------------
void PushValue(lua_State* L, const gp::Message& m, const FD* f, int i, int depth);

// Pushes one table for m. It walks the declared fields, not just those set, so scripts also see
// default values and empty lists.
void PushMessage(lua_State* L, const gp::Message& m, int depth) {
  const gp::Descriptor* d = m.GetDescriptor();
  const gp::Reflection* r = m.GetReflection();
  lua_createtable(L, 0, d->field_count());
  for (int k = 0; k < d->field_count(); ++k) {
    const FD* f = d->field(k);
    // Has to be tested before is_repeated, which is true for map fields too.
    if (f->is_map()) {
      const int n = r->FieldSize(m, f);
      lua_createtable(L, 0, n);
      for (int i = 0; i < n; ++i) {
        const gp::Message& entry = r->GetRepeatedMessage(m, f, i);
        // Key and value are singular fields of the entry, hence the -1 for the element number.
        PushValue(L, entry, f->message_type()->map_key(), -1, depth);
        PushValue(L, entry, f->message_type()->map_value(), -1, depth);
        lua_rawset(L, -3);
      }
    } else if (f->is_repeated()) {
      const int n = r->FieldSize(m, f);
      lua_createtable(L, n, 0);
      for (int i = 0; i < n; ++i) {
        PushValue(L, m, f, i, depth);
        lua_rawseti(L, -2, i + 1);
      }
    } else if ((f->cpp_type() == FD::CPPTYPE_MESSAGE || f->real_containing_oneof()) && !r->HasField(m, f)) {
      continue;
    } else {
      PushValue(L, m, f, -1, depth);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
}

// Element i of a repeated field, or the singular value for i < 0.
void PushValue(lua_State* L, const gp::Message& m, const FD* f, int i, int depth) {
  // Each path below pushes exactly one value, because PushMessage stores whatever lies on top of
  // the stack.
  const gp::Reflection* r = m.GetReflection();
  const bool rep = i >= 0;
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32: lua_pushinteger(L, rep ? r->GetRepeatedInt32(m, f, i) : r->GetInt32(m, f)); return;
    case FD::CPPTYPE_UINT32: lua_pushinteger(L, rep ? r->GetRepeatedUInt32(m, f, i) : r->GetUInt32(m, f)); return;
    case FD::CPPTYPE_INT64: lua_pushinteger(L, rep ? r->GetRepeatedInt64(m, f, i) : r->GetInt64(m, f)); return;
    case FD::CPPTYPE_UINT64:
      // Values above 2^63 - 1 turn negative, the reverse of the cast in Filler, so a script can
      // hand them back to encode unchanged.
      lua_pushinteger(L, static_cast<lua_Integer>(rep ? r->GetRepeatedUInt64(m, f, i) : r->GetUInt64(m, f)));
      return;
    case FD::CPPTYPE_DOUBLE: lua_pushnumber(L, rep ? r->GetRepeatedDouble(m, f, i) : r->GetDouble(m, f)); return;
    case FD::CPPTYPE_FLOAT: lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, i) : r->GetFloat(m, f)); return;
    case FD::CPPTYPE_BOOL: lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, i) : r->GetBool(m, f)); return;
    // Enums come back as numbers even if encode was given the name.
    case FD::CPPTYPE_ENUM: lua_pushinteger(L, rep ? r->GetRepeatedEnumValue(m, f, i) : r->GetEnumValue(m, f)); return;
    case FD::CPPTYPE_STRING: {
      // The returned reference may point into scratch, so scratch must live until Lua has copied
      // the bytes.
      std::string scratch;
      const std::string& s = rep ? r->GetRepeatedStringReference(m, f, i, &scratch) : r->GetStringReference(m, f, &scratch);
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case FD::CPPTYPE_MESSAGE:
      // The nil keeps the stack balanced. Stored by lua_setfield or lua_rawset, it leaves the key
      // out of the table.
      if (depth >= kMaxDepth || !lua_checkstack(L, 6)) {
        lua_pushnil(L);
        return;
      }
      PushMessage(L, rep ? r->GetRepeatedMessage(m, f, i) : r->GetMessage(m, f), depth + 1);
      return;
  }
  lua_pushnil(L);
}

// --- entry points --------------------------------------------------------------------------------
torvo::Result<const gp::Descriptor*> FindType(lua_State* L, const char* op) {
  if (lua_type(L, 1) != LUA_TSTRING)
    return torvo::Status::InvalidArgument(std::string("bad argument #1 to '") + op + "' (string expected, got " +
                                          luaL_typename(L, 1) + ")");
  const char* name = lua_tostring(L, 1);
  // The name is the full one with its package and without a leading dot, such as "pkg.Message".
  const gp::Descriptor* d = ModuleOf(L).pool.FindMessageTypeByName(name);
  if (!d) return torvo::Status::NotFound(std::string("protobuf.c.") + op + ": unknown message type '" + name + "'");
  return d;
}

int DoRegister(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return PushFailure(L, "bad argument #1 to 'register' (string expected)");
  std::size_t n = 0;
  const char* bytes = lua_tolstring(L, 1, &n);
  gp::FileDescriptorSet set;
  // The size is checked first because ParseFromArray takes an int, to which a larger length could
  // not be cast intact.
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !set.ParseFromArray(bytes, static_cast<int>(n)))
    return PushFailure(L, "protobuf.c.register: not a serialized FileDescriptorSet");
  Module& module = ModuleOf(L);
  // Files are built in the order of the set, so a file must come after those it imports, unless
  // they were registered earlier.
  for (const gp::FileDescriptorProto& file : set.file()) {
    // A file name already in the pool is skipped without comparing contents, which makes
    // registering a set twice harmless. If a later file fails, the files built before it stay
    // registered.
    if (module.pool.FindFileByName(file.name())) continue;
    Collector errors;
    if (!module.pool.BuildFileCollectingErrors(file, &errors))
      return PushFailure(L, "protobuf.c.register: " + errors.text);
  }
  return 0;
}

int DoEncode(lua_State* L) {
  auto type = FindType(L, "encode");
  if (!type) return PushFailure(L, type.status().detail());
  const gp::Descriptor* d = *type;
  if (lua_type(L, 2) != LUA_TTABLE)
    return PushFailure(L, std::string("bad argument #2 to 'encode' (table expected, got ") + luaL_typename(L, 2) + ")");
  // The prototype belongs to the factory, but New() gives a message the caller owns. It is
  // destroyed when this function returns, before Entry raises an error.
  std::unique_ptr<gp::Message> m(ModuleOf(L).factory.GetPrototype(d)->New());
  Filler filler(L);
  if (!filler.Message(2, *m, 0)) return PushFailure(L, "protobuf.c.encode: " + filler.error);
  // Matters for proto2, where a field can be required. The check lets the error name the missing
  // fields.
  if (!m->IsInitialized())
    return PushFailure(L, "protobuf.c.encode: message '" + d->full_name() + "' is missing required fields: " +
                              m->InitializationErrorString());
  std::string out;
  if (!m->SerializeToString(&out)) return PushFailure(L, "protobuf.c.encode: cannot serialise '" + d->full_name() + "'");
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int DoDecode(lua_State* L) {
  auto type = FindType(L, "decode");
  if (!type) return PushFailure(L, type.status().detail());
  const gp::Descriptor* d = *type;
  if (lua_type(L, 2) != LUA_TSTRING)
    return PushFailure(L, std::string("bad argument #2 to 'decode' (string expected, got ") + luaL_typename(L, 2) + ")");
  std::size_t n = 0;
  const char* bytes = lua_tolstring(L, 2, &n);
  std::unique_ptr<gp::Message> m(ModuleOf(L).factory.GetPrototype(d)->New());
  // Parsing also fails when a proto2 required field is missing, not just on malformed bytes.
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()) || !m->ParseFromArray(bytes, static_cast<int>(n)))
    return PushFailure(L, "protobuf.c.decode: cannot parse '" + d->full_name() + "' from " + std::to_string(n) + " bytes");
  PushMessage(L, *m, 0);
  return 1;
}

// Taking F as a template argument makes a separate plain function for each operation, as
// lua_CFunction needs. lua_error may leave by longjmp, which is why it waits until F has returned.
template <int (*F)(lua_State*)>
int Entry(lua_State* L) {
  const int n = F(L);
  if (n < 0) return lua_error(L);
  return n;
}

// Runs just the destructor, since the memory itself belongs to Lua. The Module comes as argument 1
// here, because a finalizer pushed without upvalues cannot use ModuleOf.
int ModuleGc(lua_State* L) {
  static_cast<Module*>(lua_touserdata(L, 1))->~Module();
  return 0;
}

}  // namespace

int OpenProtobuf(lua_State* L) {
  const luaL_Reg functions[] = {{"register", Entry<DoRegister>},
                                {"encode", Entry<DoEncode>},
                                {"decode", Entry<DoDecode>},
                                {nullptr, nullptr}};
  luaL_newlibtable(L, functions);
  // Lua does not move userdata, so the pool address held by the factory stays valid.
  new (lua_newuserdatauv(L, sizeof(Module), 0)) Module();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, ModuleGc);
  // Has to be set before lua_setmetatable: Lua marks an object for finalization at that call, and
  // only if the metatable already has a __gc field.
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  // Pops the userdata and makes it the shared upvalue of the three functions. Their references
  // keep the Module alive until the functions can be collected.
  luaL_setfuncs(L, functions, 1);
  return 1;
}

}  // namespace torvo::lua
