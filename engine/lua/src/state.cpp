// The VM wrapper: State, Ref, errors with tracebacks and the module searcher.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "torvo/core/log.h"
#include "torvo/files/files.h"
#include "torvo/lua/lua.h"

namespace torvo::lua {

// Owns one Lua VM and lets C++ hold values in it. State sets up the interpreter, its weak object
// cache and its module searcher; Ref keeps a Lua value alive through a slot in the Lua registry.
// Both share a Core, which outlives the State, so a Ref destroyed late finds it closed. The VM is
// used from its owner thread; a Ref dropped on another thread only queues its slot number under
// the mutex, and Step frees it later. Scripts run under a message handler that appends a
// traceback, which PopError splits off again into an Error.
Error::Error(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

namespace detail {

// Runs at the point of the error, before the stack unwinds, which is why the traceback can still
// be taken here. A non-string error object is described by its __tostring if that yields a string,
// otherwise by its type.
int MessageHandler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
      msg = lua_tostring(L, -1);
    else
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 skips this handler, so the trace starts at the function that raised the error.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

Error PopError(lua_State* L) {
  std::size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string text = s ? std::string(s, n) : std::string("(error object is not a string)");
  lua_pop(L, 1);
  // The handler appends the traceback last; an inner error's own traceback stays in the message.
  static constexpr std::string_view kMark = "\nstack traceback:";
  // The search runs from the end, so only the last traceback is cut off. For "boom\nstack
  // traceback:\n..." pos is 4: the message is "boom" and the traceback starts at 5, past the
  // newline.
  auto pos = text.rfind(kMark);
  if (pos == std::string::npos) return Error(std::move(text), "");
  return Error(text.substr(0, pos), text.substr(pos + 1));
}

void ThrowResultError(lua_State* L, const TypeError& e) {
  // The offending value must still be on the stack at e.index, since its type name is read here.
  std::string got = luaL_typename(L, e.index);
  throw Error(e.reason.empty() ? "bad result (" + std::string(e.expected) + " expected, got " + got + ")"
                               : "bad result (" + e.reason + ")",
              "");
}

// Expects the object in slot 1 and the key on top. The access honours __index and can therefore
// raise, so it is a C function that lua_pcall can run.
int IndexProtected(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

int NewIndexProtected(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

bool CheckOwnerThread(const Ref& ref) {
  // An empty Ref reports a default thread id, which equals no running thread, so it fails this
  // test too.
  if (std::this_thread::get_id() == ref.owner_thread()) return true;
  // A programming error: Lua values belong to the State's thread.
  static constexpr char kText[] = "Lua callback called off the Lua state's thread; call ignored";
#ifndef NDEBUG
  std::fprintf(stderr, "%s\n", kText);
  std::abort();
#endif
  Log::Error(kText);
  return false;
}

namespace {

// Lua calls this for an error outside any protected call. Returning would let Lua abort by itself,
// so the message is logged first.
int Panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  Log::Exception(std::string("Lua: unprotected error: ") + (msg ? msg : "?"));
  std::abort();
}

// Does the C++ part of a search; the caller raises when it returns -1, after every C++ object
// here is gone.
int SearchLoaders(lua_State* L) {
  const char* name = lua_tostring(L, 1);
  if (!name) {
    lua_pushliteral(L, "module name is not a string");
    return -1;
  }
  Core& core = CoreOf(L);
  // Index loop: a loader may add loaders.
  for (std::size_t i = 0; i < core.loaders.size(); ++i) {
    std::optional<ModuleSource> source;
    try {
      // The loader is copied because one that registers another can make the container grow and
      // move its elements while this one is still running.
      auto loader = core.loaders[i];
      source = loader(name);
    } catch (const std::exception& e) {
      lua_pushfstring(L, "error loading module '%s': %s", name, e.what());
      return -1;
    }
    if (!source) continue;
    // The null mode accepts both source text and precompiled chunks. Failure leaves Lua's message
    // on top, where the next line picks it up.
    if (luaL_loadbufferx(L, source->bytes.data(), source->bytes.size(), source->chunk_name.c_str(), nullptr) != LUA_OK) {
      lua_pushfstring(L, "error loading module '%s': %s", name, lua_tostring(L, -1));
      return -1;
    }
    // A searcher's second result is handed to the chunk as an extra argument when require calls
    // it.
    lua_pushstring(L, name);
    return 2;
  }
  // A string result is no error: require collects it and goes on to the next searcher, whereas -1
  // ends the search.
  lua_pushfstring(L, "no module '%s' in the module loaders", name);
  return 1;
}

int Searcher(lua_State* L) {
  const int n = SearchLoaders(L);
  if (n < 0) return lua_error(L);
  return n;
}

}  // namespace
}  // namespace detail

// --- State -------------------------------------------------------------------------------------

State::State() : core_(std::make_shared<detail::Core>()), L_(luaL_newstate()) {
  if (!L_) throw std::bad_alloc();
  lua_setallocf(L_, Allocator::Allocate, &allocator_);  // frees what the library's allocator made alike
  *static_cast<detail::Core**>(lua_getextraspace(L_)) = core_.get();
  // Lua copies the extra space set above into each new coroutine, so code given a coroutine
  // reaches the same Core.
  core_->L = L_;
  core_->state = this;
  lua_atpanic(L_, detail::Panic);
  luaL_openlibs(L_);

  // Identity cache: one userdata per live object, so scripts can compare and key by objects.
  lua_newtable(L_);
  // Mode "v" makes the values weak: the cache alone doesn't keep a userdata alive, and its entry
  // goes once the userdata is collected.
  lua_createtable(L_, 0, 1);
  lua_pushliteral(L_, "v");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  core_->registry.cache = luaL_ref(L_, LUA_REGISTRYINDEX);

  lua_newtable(L_);
  lua_setglobal(L_, "Native");

  // Our searcher goes second: after package.preload (built-in modules), before the files.
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "searchers");
  const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, -1));
  // Shifts from the end so that no entry is overwritten before it has moved. With four searchers,
  // 4 goes to 5, 3 to 4 and 2 to 3, which leaves slot 2 free.
  for (lua_Integer i = n; i >= 2; --i) {
    lua_rawgeti(L_, -1, i);
    lua_rawseti(L_, -2, i + 1);
  }
  lua_pushcfunction(L_, detail::Searcher);
  lua_rawseti(L_, -2, 2);
  lua_pop(L_, 2);
}

State::~State() {
  {
    // Under the lock, a Ref dying on another thread either queues its slot before this point or
    // sees alive as false. The queued slots need no release because lua_close frees the whole
    // registry.
    std::lock_guard lock(core_->mutex);
    core_->alive = false;
    core_->queued.clear();
  }
  // Finalizers run here and may release Refs and callbacks: they see a closed state.
  lua_close(L_);
  core_->L = nullptr;
  core_->state = nullptr;
}

State& State::From(lua_State* L) { return *detail::CoreOf(L).state; }

detail::Registry& State::registry() { return core_->registry; }

// Runs a chunk and returns all its results. The stack height is restored on return and on throw
// alike; without env the chunk sees the normal globals.
std::vector<Ref> State::Run(std::string_view bytes, std::string_view chunk_name, const Ref* env) {
  detail::TopRestore restore{L_, lua_gettop(L_)};
  std::string name(chunk_name);
  // Without a '@' or '=' prefix Lua would show the name as [string "..."]. "init" becomes "=init",
  // and messages then read "init:3: ...".
  if (name.empty() || (name[0] != '@' && name[0] != '=')) name.insert(name.begin(), '=');
  lua_pushcfunction(L_, detail::MessageHandler);
  const int handler = lua_gettop(L_);
  if (luaL_loadbufferx(L_, bytes.data(), bytes.size(), name.c_str(), nullptr) != LUA_OK)
    throw detail::PopError(L_);
  if (env) {
    env->Push(L_);
    // The main chunk's first and only upvalue is _ENV.
    if (!lua_setupvalue(L_, -2, 1)) lua_pop(L_, 1);
  }
  if (lua_pcall(L_, 0, LUA_MULTRET, handler) != LUA_OK) throw detail::PopError(L_);
  std::vector<Ref> results;
  // The call replaced the chunk with its results, which start just above the handler. With the
  // handler at 1 and the top at 3 there are two results, at 2 and 3.
  for (int i = handler + 1, top = lua_gettop(L_); i <= top; ++i) results.push_back(Ref::FromStack(L_, i));
  return results;
}

// Follows a dotted path from the table of globals: "UI.Login" reads UI, then Login in it. An empty
// name gives the table of globals itself.
Ref State::Global(std::string_view name) {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  Ref current = Ref::FromStack(L_, -1);
  lua_pop(L_, 1);
  while (!name.empty()) {
    auto dot = name.find('.');
    std::string part(name.substr(0, dot));
    name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    int t = current.type();
    // Checked before each step, because indexing a nil or a number would raise. The result is an
    // empty Ref, whose type is LUA_TNONE.
    if (t != LUA_TTABLE && t != LUA_TUSERDATA) return {};
    current = current[part];
  }
  return current;
}

Ref State::NewTable() {
  lua_newtable(L_);
  Ref r = Ref::FromStack(L_, -1);
  lua_pop(L_, 1);
  return r;
}

// Makes a table for Run's env. Reads of missing names fall through to the real globals by __index,
// while assignments stay in the new table.
Ref State::NewEnvironment() {
  lua_newtable(L_);
  lua_createtable(L_, 0, 1);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_setfield(L_, -2, "__index");
  lua_setmetatable(L_, -2);
  Ref r = Ref::FromStack(L_, -1);
  lua_pop(L_, 1);
  return r;
}

void State::AddModuleLoader(ModuleLoader loader) {
  core_->loaders.push_back([loader = std::move(loader)](std::string_view name) -> std::optional<ModuleSource> {
    auto bytes = loader(name);
    if (!bytes) return std::nullopt;
    return ModuleSource{std::move(*bytes), "@" + std::string(name)};
  });
}

namespace {

// "UI.Login" and "UI/Login" name the same file; a name that climbs out of the folder names none.
std::optional<std::filesystem::path> ModulePath(std::string_view name) {
  std::string rel(name);
  // Dots separate folders only when there is no slash: "UI.Login" becomes "UI/Login", but "a/b.c"
  // keeps its dot. "a..b" becomes "a//b", which is refused below.
  if (rel.find('/') == std::string::npos) std::replace(rel.begin(), rel.end(), '.', '/');
  std::filesystem::path path(rel);
  if (rel.empty() || path.is_absolute() || rel.back() == '/' || rel.find('\\') != std::string::npos ||
      rel.find("//") != std::string::npos)
    return std::nullopt;
  for (const auto& part : path)
    if (part == ".." || part == ".") return std::nullopt;
  return path;
}

std::filesystem::path FileIn(const std::filesystem::path& folder, std::string_view name) {
  const auto rel = ModulePath(name);
  if (!rel) return {};
  std::error_code ec;
  // The extension is appended, not replaced, so "b.c" looks for "b.c.lua" and not "b.lua".
  auto lua = folder / rel->parent_path() / (rel->filename().string() + ".lua");
  if (std::filesystem::is_regular_file(lua, ec)) return lua;
  // Without a .lua file, any regular file with the same stem and some extension will do, in
  // whatever order the directory lists them. A missing directory sets ec and gives an empty loop.
  for (const auto& entry : std::filesystem::directory_iterator(folder / rel->parent_path(), ec))
    if (entry.is_regular_file(ec) && entry.path().stem() == rel->filename() && entry.path().has_extension())
      return entry.path();
  return {};
}

}  // namespace

void State::AddModuleFolder(std::filesystem::path folder) {
  core_->module_folders.push_back(folder);
  core_->loaders.push_back([folder = std::move(folder)](std::string_view name) -> std::optional<ModuleSource> {
    const auto file = FileIn(folder, name);
    if (file.empty()) return std::nullopt;
    auto bytes = files::ReadText(file);
    // Throwing ends the search with an error, since the file exists but can't be read. An empty
    // result would let later loaders answer for it.
    if (!bytes) throw std::runtime_error(bytes.status().detail());
    return ModuleSource{std::move(*bytes), "@" + file.string()};
  });
}

std::filesystem::path State::ModuleFile(std::string_view name) const {
  for (const auto& folder : core_->module_folders)
    if (auto file = FileIn(folder, name); !file.empty()) return file;
  return {};
}

// Runs a loaded module again through require; false when it isn't loaded. Scripts that kept the
// old module value still hold that one.
bool State::ReloadModule(std::string_view name) {
  detail::TopRestore restore{L_, lua_gettop(L_)};
  const std::string key(name);
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  const int loaded = lua_gettop(L_);
  if (lua_getfield(L_, loaded, key.c_str()) == LUA_TNIL) return false;
  const int old = lua_gettop(L_);
  // require returns the cached value while the entry is set, so it has to be cleared first.
  lua_pushnil(L_);
  lua_setfield(L_, loaded, key.c_str());
  lua_pushcfunction(L_, detail::MessageHandler);
  const int handler = lua_gettop(L_);
  lua_getglobal(L_, "require");
  lua_pushstring(L_, key.c_str());
  if (lua_pcall(L_, 1, 1, handler) != LUA_OK) {
    // A failed reload puts the old module back. lua_setfield pops the copy, so the error message
    // is on top again for PopError.
    lua_pushvalue(L_, old);
    lua_setfield(L_, loaded, key.c_str());
    throw detail::PopError(L_);
  }
  if (lua_istable(L_, -1) && lua_getfield(L_, -1, "OnReload") == LUA_TFUNCTION) {
    // The new module is already in place here, so an error from OnReload is thrown without going
    // back to the old one.
    if (lua_pcall(L_, 0, 0, handler) != LUA_OK) throw detail::PopError(L_);
  }
  return true;
}

// package.preload is consulted first, so open runs on the first require of name and takes
// precedence over loaders and folders.
void State::AddBuiltinModule(const char* name, lua_CFunction open) {
  detail::StackCheck check(L_);
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L_, open);
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
}

void State::Step(int step_kb) {
  std::vector<int> queued;
  {
    std::lock_guard lock(core_->mutex);
    // Swapping keeps the lock short: other threads can queue again while the slots are released
    // below.
    queued.swap(core_->queued);
  }
  for (int ref : queued) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
  // Refs dropped on other threads count as live until this point.
  core_->live_refs -= queued.size();
  lua_gc(L_, LUA_GCSTEP, step_kb);
  allocator_.Tick();
}

void State::CollectGarbage() {
  lua_gc(L_, LUA_GCCOLLECT);
  allocator_.Release();
}

Stats State::stats() const {
  Stats s;
  // Lua reports whole kilobytes and the remainder separately: 5 and 100 make 5 * 1024 + 100 = 5220
  // bytes.
  s.bytes_in_use = static_cast<std::size_t>(lua_gc(L_, LUA_GCCOUNT)) * 1024 +
                   static_cast<std::size_t>(lua_gc(L_, LUA_GCCOUNTB));
  s.live_refs = core_->live_refs;
  s.kept_bytes = allocator_.kept_bytes();
  std::lock_guard lock(core_->mutex);
  s.queued_releases = core_->queued.size();
  return s;
}

// --- Ref -----------------------------------------------------------------------------------------

Ref Ref::FromStack(lua_State* L, int index) {
  detail::Core& core = detail::CoreOf(L);
  Ref r;
  // luaL_ref pops what it stores, so a copy is pushed and the caller's stack stays as it was. A
  // nil takes no slot and gives a negative number, which is why it isn't counted.
  lua_pushvalue(L, index);
  r.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  r.core_ = core.shared_from_this();  // a nil value too: calling it must fail, not vanish
  if (r.ref_ >= 0) ++core.live_refs;
  return r;
}

// The owner thread frees the slot at once. Another thread must not touch the VM, so it leaves the
// number for Step.
Ref::~Ref() {
  if (!core_ || ref_ < 0) return;
  if (std::this_thread::get_id() == core_->owner) {
    if (core_->alive) {
      luaL_unref(core_->L, LUA_REGISTRYINDEX, ref_);
      --core_->live_refs;
    }
    return;
  }
  std::lock_guard lock(core_->mutex);
  if (core_->alive) core_->queued.push_back(ref_);
}

// Each Ref owns its own slot, so a copy takes a new one through the VM and belongs on the owner
// thread. A nil or closed Ref has nothing to release, and its fields are simply copied.
Ref::Ref(const Ref& other) {
  if (!other.alive() || other.ref_ < 0) {
    core_ = other.core_;
    ref_ = other.ref_;
    return;
  }
  lua_State* L = other.core_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
  *this = FromStack(L, -1);
  lua_pop(L, 1);
}

Ref& Ref::operator=(const Ref& other) {
  if (this != &other) *this = Ref(other);
  return *this;
}

Ref::Ref(Ref&& other) noexcept : core_(std::move(other.core_)), ref_(other.ref_) {
  other.ref_ = LUA_NOREF;
}

Ref& Ref::operator=(Ref&& other) noexcept {
  if (this != &other) {
    // The old slot moves into a local and is released at the end of the block, after the new one
    // is in place.
    Ref old(std::move(*this));
    core_ = std::move(other.core_);
    ref_ = other.ref_;
    other.ref_ = LUA_NOREF;
  }
  return *this;
}

std::thread::id Ref::owner_thread() const { return core_ ? core_->owner : std::thread::id(); }

bool Ref::alive() const { return core_ && core_->alive; }

bool Ref::valid() const { return alive() && ref_ >= 0; }

// LUA_TNONE means an empty Ref or a closed State, LUA_TNIL a Ref that holds nil.
int Ref::type() const {
  if (!alive()) return LUA_TNONE;
  if (ref_ < 0) return LUA_TNIL;
  const int t = lua_rawgeti(core_->L, LUA_REGISTRYINDEX, ref_);
  lua_pop(core_->L, 1);
  return t;
}

std::size_t Ref::Length() const {
  if (!alive() || ref_ < 0) return 0;
  lua_State* L = core_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  const int t = lua_type(L, -1);
  // The raw length ignores __len. Other types give 0, as a userdata would otherwise answer with
  // its block size.
  const std::size_t n = (t == LUA_TTABLE || t == LUA_TSTRING) ? lua_rawlen(L, -1) : 0;
  lua_pop(L, 1);
  return n;
}

// fn may change or clear existing fields but must not add new ones, as lua_next can't continue
// over a table that gained keys.
void Ref::ForEach(const std::function<void(const Ref& key, const Ref& value)>& fn) const {
  if (type() != LUA_TTABLE) return;
  lua_State* L = core_->L;
  detail::TopRestore restore{L, lua_gettop(L)};
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table)) {
    Ref key = FromStack(L, -2);
    Ref value = FromStack(L, -1);
    lua_pop(L, 1);
    fn(key, value);  // may run Lua: the key stays on the stack for lua_next
  }
}

void Ref::Push(lua_State* L) const {
  // Our reference number means nothing in another State's registry.
  if (ref_ >= 0 && BelongsTo(L)) lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  else lua_pushnil(L);
}

// Comparing Cores rather than lua_State pointers makes every coroutine of the same State match.
bool Ref::BelongsTo(lua_State* L) const { return alive() && &detail::CoreOf(L) == core_.get(); }

}  // namespace torvo::lua
