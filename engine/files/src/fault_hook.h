#pragma once
// The test hook of ScopedWriteFaults, shared by the parts of the files module that write.

#include <filesystem>

#include "torvo/files/files.h"

namespace torvo::files::detail {

/// What the live ScopedWriteFaults decides for `target`; kNone without one. Any thread.
WriteFault AskFaults(const std::filesystem::path& target);
/// `target`'s bytes are durable now: a simulated power loss leaves it whole. Any thread.
void NoteDurable(const std::filesystem::path& target);

}  // namespace torvo::files::detail
