#pragma once
// BundleCipher: the two byte scrambles of the shipped files. The script-bundle cipher XORs a
// script bundle with the 33-character bundle key; the alternate-package scramble XORs a built-in
// file of the alternate package with KeyMaJia (and such a file starts with KeyMaJia.size() bytes
// of prefix). The keys are configuration values of the package. GameUtils offers the same
// operations to the scripts. Keys: main thread; the ciphers themselves: any thread, while the
// keys stay unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvo {
class PackageSettings;
}

class BundleCipher {
 public:
  /// Takes "config.BundleKey" (33 ASCII characters) and "build.KeyMaJia" from the package.
  static void LoadKeys(const torvo::PackageSettings& settings);
  /// Sets both keys; a bundle key that is not 33 characters long is kept, with a warning.
  static void SetKeys(std::string bundleKey, std::string keyMaJia);
  /// The keys (entries of the shell's state, valid until it is released; empty before set).
  static const std::string& BundleKey();
  static const std::string& KeyMaJia();

  /// Deciphers a script bundle: skips the alternate-package prefix (as long as KeyMaJia) when
  /// isMaJia, then XORs with the bundle key repeated from the first byte. The input is unchanged.
  static std::string ABDecryption(const std::string& bt, bool isMaJia);
  /// The length of ABDecryption's result for `size` bytes.
  static std::size_t DecipheredSize(std::size_t size, bool isMaJia);
  /// ABDecryption written into `out` (DecipheredSize bytes, not overlapping `bt`), so the caller
  /// picks the buffer: a Lua string's own is filled without a copy in between.
  static void DecipherInto(std::string_view bt, bool isMaJia, char* out);
  /// The same decipher done in the caller's buffer (the prefix, when skipped, is removed), so
  /// the bytes are touched once and no second buffer is made.
  static void DecipherInPlace(std::vector<std::uint8_t>& bytes, bool isMaJia);
  /// XORs the bytes in place with KeyMaJia repeated; nothing when the key is empty.
  static std::string& AbKey(std::string& bt);
};
