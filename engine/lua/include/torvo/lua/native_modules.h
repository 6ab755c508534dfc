#pragma once
// The native modules "lpeg", "rapidjson" and "protobuf.c", registered as built-in modules that
// `require` opens on first use. Each module's state belongs to the Lua state that required it.
//
// ---- "lpeg" -----------------------------------------------------------------------------------
// The Debian build of LPeg 1.0, unchanged.
//
// ---- "rapidjson" ------------------------------------------------------------------------------
//   json.encode(value) -> string            raises on a value JSON cannot hold
//   json.decode(text)  -> value             raises "rapidjson.decode: <reason> at offset <n>"
//   json.null                               the JSON null (a light userdata); decode gives it
//                                           for null and encode writes it as null
//   json.array(t) / json.object(t) -> t     mark a table's JSON kind; return the table
//   json.isarray(t) -> boolean              true for a table marked (or decoded) as an array
// Arrays versus objects:
//   - decode gives every JSON array a table with the module's array metatable, so an empty
//     decoded array re-encodes as [] ; JSON objects become plain tables.
//   - encode writes a table marked as an array as an array (its 1..#t elements), a table marked
//     as an object as an object, and an unmarked table as an array when it is non-empty and
//     its keys are exactly 1..n, otherwise as an object (so an unmarked empty table is {}).
//   - object keys must be strings or integers (written as decimal text); other keys raise.
// Numbers: Lua integers are written exactly (all 64 bits); floats as the shortest text that
// reads back to the same double (NaN and infinities raise). JSON integers that fit in 64 bits
// decode as Lua integers, everything else as floats.
// Limits: nesting deeper than 512 levels raises (this also catches cyclic tables).
//
// ---- "protobuf.c" -----------------------------------------------------------------------------
//   pb.register(bytes)                  adds a serialized FileDescriptorSet (as written by
//                                       `protoc --descriptor_set_out --include_imports`); files
//                                       already known are skipped; raises on a bad set
//   pb.encode(typeName, table) -> bytes serialises a message ("package.Message")
//   pb.decode(typeName, bytes) -> table parses a message
// Field values:
//   - integers of every width are Lua integers, range-checked on encode; 64-bit ones are exact;
//     uint64 values above 2^63-1 travel as their two's-complement (negative) Lua integers
//   - float, double: numbers; bool: booleans; string and bytes: Lua strings (any bytes)
//   - enums: encode takes the value's name or its number; decode gives the number
//   - nested messages: tables; repeated fields: arrays (1..n); map fields: tables key -> value
// decode gives every scalar and enum field (its default when absent), every repeated and map
// field (possibly empty), and message fields only when present (a oneof's member only when it
// is the one set). Unknown type names, unknown fields and values of the wrong type raise,
// naming the message and the field.

#include "torvo/lua/lua.h"

namespace torvo::lua {

/// Registers "lpeg", "rapidjson" and "protobuf.c" as built-in modules of `state`.
void RegisterNativeModules(State& state);

/// The modules' open functions, for hosts that register them under other names.
int OpenRapidJson(lua_State* L);
int OpenProtobuf(lua_State* L);

}  // namespace torvo::lua
