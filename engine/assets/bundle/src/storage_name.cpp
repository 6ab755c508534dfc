/*
 * Hashes the lowercased name, so ASCII case makes no difference.
 */
#include "torvo/assets/storage_name.h"

#include "torvo/core/strings.h"
#include "torvo/crypto/digest.h"

namespace torvo {

std::string StorageName(std::string_view logical_name) { return Md5Hex(AsciiLower(logical_name)); }

}  // namespace torvo
