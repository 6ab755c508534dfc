#pragma once
// Signed version files: an Ed25519 key kept beside the project signs every server version file;
// the player holds the public key (package setting "VersionPublicKey") and refuses a server
// version file whose signature does not verify.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvo::pack {

/// The key file torvo-pack looks for beside a project file.
inline constexpr const char* kSigningKeyFile = "version-signing.pem";

class SigningKey {
 public:
  /// Reads a PEM Ed25519 private key; throws PackError when it cannot be read or is no Ed25519 key.
  static SigningKey Load(const std::filesystem::path& file);
  /// Makes a new key and writes it (PEM, readable by its owner only); throws PackError when the
  /// file exists or cannot be written.
  static void Create(const std::filesystem::path& file);

  /// The 64-byte signature of the bytes.
  std::vector<std::uint8_t> Sign(std::string_view bytes) const;
  /// The 32 raw bytes of the public key in Base64: the package setting "VersionPublicKey".
  std::string PublicKeyBase64() const;

 private:
  struct Key;
  explicit SigningKey(std::shared_ptr<Key> key) : key_(std::move(key)) {}
  std::shared_ptr<Key> key_;
};

}  // namespace torvo::pack
