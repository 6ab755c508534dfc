#pragma once
// The Ed25519 signature of a server version file, made by torvo-pack with the key kept beside
// the project; the package holds the public key (setting "VersionPublicKey", Base64 of its 32
// bytes).

#include <string_view>

#include "torvo/core/status.h"

/// Ok when `signature` (64 raw bytes) is the signature of `text` under the public key; otherwise
/// Damaged (or InvalidArgument for a key that is no Ed25519 public key), saying why.
torvo::Status VerifyVersionSignature(std::string_view publicKeyBase64, std::string_view text, std::string_view signature);
