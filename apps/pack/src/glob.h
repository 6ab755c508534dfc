#pragma once
// File-name patterns of the project file: "*" and "?" stay within one folder, "**" spans any
// number of folders ("a/**" is everything below a, "**/x.png" every x.png).

#include <string_view>

namespace torvo::pack {

bool GlobMatch(std::string_view pattern, std::string_view path);

}  // namespace torvo::pack
