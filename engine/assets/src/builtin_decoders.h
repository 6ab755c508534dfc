#pragma once
// The decoders this module brings for its own asset types, installed by asset.cpp before the
// first decode or registration.

#include <span>

#include "torvo/assets/asset.h"

namespace torvo::detail {

struct BuiltinDecoder {
  AssetType type;
  AssetDecoder decoder;
};

std::span<const BuiltinDecoder> BuiltinAssetDecoders();

}  // namespace torvo::detail
