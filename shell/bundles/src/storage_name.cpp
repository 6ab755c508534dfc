#include <cctype>

#include "bundles/ab_dl_manager.h"
#include "launch/server_config.h"

std::string ABDLManager::GetStringByMd5(std::string_view s) {
  // Lower-casing is ASCII-only, as for the names the packer writes: logical names are paths.
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ServerConfig::GetMD5HashFromString(lower);
}
