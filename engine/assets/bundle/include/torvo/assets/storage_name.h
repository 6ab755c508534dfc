#pragma once
// The storage name rule that the packer and the client must agree on. Pure function; any thread.

#include <string>
#include <string_view>

namespace torvo {

/// The name a bundle, script bundle or version file is stored under, in the package, on the
/// resource server and in the persistent folder: the 32 lower-case hexadecimal digits of the MD5
/// of the logical name lower-cased (ASCII only, so "UI/Main" and "ui/main" are one file).
std::string StorageName(std::string_view logical_name);

}  // namespace torvo
