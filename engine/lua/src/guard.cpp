#include "torvo/lua/guard.h"

#include "torvo/core/log.h"

namespace torvo::lua {

void LogLuaError(const std::exception& e) noexcept {
  // An Error's what() is its message, a line feed and the traceback: the whole story, once.
  try {
    Log::Exception(e.what());
  } catch (...) {  // out of memory while logging: the call still must not end the process
  }
}

namespace detail {
void LogUnknownFailure() noexcept {
  try {
    Log::Exception("Lua call: an exception that is no std::exception");
  } catch (...) {
  }
}
}  // namespace detail

}  // namespace torvo::lua
