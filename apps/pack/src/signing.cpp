/*
 * Loads, creates and uses Ed25519 keys through OpenSSL's EVP calls. Load and Create move PEM text
 * through memory BIOs, while the files helpers do the disk access. A loaded key is held by shared
 * pointer, so copies of a SigningKey sign with the same EVP_PKEY. Failures surface as PackError.
 */
#include "signing.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

#include "json_tree.h"
#include "torvo/files/files.h"

namespace torvo::pack {

struct SigningKey::Key {
  EVP_PKEY* pkey = nullptr;
  // Frees the key on every path, throws included; EVP_PKEY_free accepts null, so a Key whose load
  // failed is fine.
  ~Key() { EVP_PKEY_free(pkey); }
};

SigningKey SigningKey::Load(const std::filesystem::path& file) {
  auto text = files::ReadText(file);
  if (!text) throw PackError(file.string() + ": cannot read the signing key");
  BIO* bio = BIO_new_mem_buf(text->data(), static_cast<int>(text->size()));
  auto key = std::make_shared<Key>();
  key->pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  // PEM can hold other key kinds such as RSA, so the type is checked here; Sign relies on it for
  // its fixed 64 bytes.
  if (!key->pkey || EVP_PKEY_id(key->pkey) != EVP_PKEY_ED25519)
    throw PackError(file.string() + ": not a PEM Ed25519 private key");
  return SigningKey(std::move(key));
}

void SigningKey::Create(const std::filesystem::path& file) {
  if (files::Exists(file)) throw PackError(file.string() + ": exists already; a new key would orphan every player that holds the old one");
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!pkey) throw PackError("cannot make an Ed25519 key");
  // Takes ownership at once, so the throws below still free pkey.
  Key owner{pkey};
  BIO* bio = BIO_new(BIO_s_mem());
  char* data = nullptr;
  long size = 0;
  if (!bio || !PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr) ||
      (size = BIO_get_mem_data(bio, &data)) <= 0) {
    BIO_free(bio);
    throw PackError("cannot write the Ed25519 key as PEM");
  }
  // Copied before BIO_free, because data points into the BIO's own buffer.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  torvo::Status status = files::WriteFileAtomic(file, pem);
  if (!status) throw PackError(file.string() + ": " + status.detail());
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::vector<std::uint8_t> SigningKey::Sign(std::string_view bytes) const {
  std::vector<std::uint8_t> signature(64);
  std::size_t length = signature.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The digest is null because Ed25519 does its own hashing; it also needs the one-shot
  // EVP_DigestSign.
  bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
            EVP_DigestSign(ctx, signature.data(), &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                           bytes.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok || length != 64) throw PackError("cannot sign a version file");
  return signature;
}

std::string SigningKey::PublicKeyBase64() const {
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key_->pkey, raw, &length) != 1 || length != 32)
    throw PackError("cannot read the public half of the signing key");
  // 32 bytes encode to 44 characters plus a terminating NUL, which n leaves out.
  unsigned char text[64];
  int n = EVP_EncodeBlock(text, raw, 32);
  return std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(n));
}

}  // namespace torvo::pack
