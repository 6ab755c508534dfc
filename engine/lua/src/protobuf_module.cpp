#include "torvo/lua/native_modules.h"
namespace torvo::lua {
int OpenProtobuf(lua_State* L) { lua_newtable(L); return 1; }
}
