#include "bundles/ab_dl_manager.h"
#include "torvo/assets/storage_name.h"

// The packer names the files by the same function, so the two cannot drift apart.
std::string ABDLManager::GetStringByMd5(std::string_view s) { return torvo::StorageName(s); }
