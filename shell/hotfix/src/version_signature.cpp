/*
 * Checks a detached Ed25519 signature over the whole text with OpenSSL: the Base64 key is decoded
 * and loaded first, then the signature's length and finally the signature itself are checked. Key
 * problems give InvalidArgument, signature problems Damaged.
 */
#include "version_signature.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

torvo::Status VerifyVersionSignature(std::string_view publicKeyBase64, std::string_view text, std::string_view signature) {
  // EVP_DecodeBlock counts the padding as zero bytes: a 32-byte key decodes to 33.
  std::vector<unsigned char> raw(publicKeyBase64.size() / 4 * 3 + 3);
  int n = EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(publicKeyBase64.data()),
                          static_cast<int>(publicKeyBase64.size()));
  // 44 characters are 11 groups of 4, each decoding to 3 bytes, hence 33; malformed Base64 yields
  // -1 and also ends here.
  if (publicKeyBase64.size() != 44 || n != 33)
    return torvo::Status::InvalidArgument("the package's VersionPublicKey is not the Base64 of a 32-byte key");
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), 32);
  if (!key) return torvo::Status::InvalidArgument("the package's VersionPublicKey is not an Ed25519 key");
  if (signature.size() != 64) {
    EVP_PKEY_free(key);
    return torvo::Status::Damaged("the signature has " + std::to_string(signature.size()) + " bytes, not 64");
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so the digest type stays null and the text goes in whole.
  // Comparing with 1 matters because OpenSSL can report errors as negative values.
  bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) return torvo::Status::Damaged("the signature does not match the version file");
  return torvo::Status::Ok();
}
