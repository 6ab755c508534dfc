#include "gameplay/table_physical.h"

// The reference back to the script object is the one edge of the cycle (script object ->
// component userdata -> component -> script object) that Lua cannot see: cut it here.
void TablePhysical::OnDestroy() { Table = torvo::lua::Ref(); }
