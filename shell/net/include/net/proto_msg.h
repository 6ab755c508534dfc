#pragma once
// Frames of the game-server protocol and the two body ciphers the scripts may apply.
//
// A frame on the wire, all numbers big-endian:
//   length (4 bytes: counts everything after itself) | sequence number (8) | message id (2) | body
// Bodies are opaque here; byte arrays are std::string holding any bytes. Nothing in this file
// applies a cipher by itself: the scripts call SocketEncryption on the bodies that need it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvo {
class PackageSettings;
}

/// One outgoing message as the socket's send lists hold it (by value).
class SendProtoMsg {
 public:
  /// Stores the values as they are; `bytes` is moved in and never changed afterwards.
  SendProtoMsg(std::int64_t ul, std::int32_t protoId, std::string bytes);

  /// Uplink number; 0 = unnumbered (sent once, never kept for re-sending).
  std::int64_t UlSn() const { return _ulSn; }
  void UlSn(std::int64_t ulSn) { _ulSn = ulSn; }

  /// The whole frame, freshly built: its size is the frame length (body length + 14). Only the
  /// low 16 bits of the message id reach the wire.
  std::string SendStream() const;

 private:
  std::int64_t _ulSn;
  std::int32_t _protoId;
  std::string _bytes;
};

/// One incoming message, parsed from a frame payload (everything after the length field).
class ReceiveProtoMsg {
 public:
  /// Copies the body out of `bytes`. Throws std::out_of_range for a payload under 10 bytes.
  explicit ReceiveProtoMsg(std::string_view bytes);

  const std::string& Bytes() const { return _bytes; }
  /// Downlink number as the server sent it, all 64 bits (a set top bit reads negative).
  std::int64_t DlSn() const { return _dlSn; }
  /// 0 to 65535.
  std::int32_t ProtoId() const { return _protoId; }

 private:
  friend class ClientSocket;
  /// Big-endian readers: 0 for count <= 0; bytes beyond the width shift out at the top.
  /// A read past the end throws std::out_of_range.
  static std::int64_t ReadBytesLong(std::string_view bytes, int offset, int count);
  static std::int32_t ReadBytesInt(std::string_view bytes, int offset, int count);

  std::string _bytes;
  std::int64_t _dlSn;
  std::int32_t _protoId;
};

/// What one pass of ScanFrames over the bytes received so far found.
struct FrameScan {
  std::size_t consumed = 0;  // bytes of the whole frames at the front, now parsed
  std::size_t needed = 4;    // bytes the next frame needs, counted after `consumed`
  bool bad = false;          // the next frame's length lies outside 10..maxFrameLength
  std::int64_t badLength = 0;
};

/// Parses the whole frames at the front of `held` (length field included) into `out`, in order,
/// and stops at a partial frame or at a length outside 10..maxFrameLength, which is refused
/// before anything is allocated for it. `held` is only read during the call.
FrameScan ScanFrames(std::string_view held, std::int64_t maxFrameLength, std::vector<ReceiveProtoMsg>& out);

/// Body ciphers for the scripts. Static only; safe to call from any thread.
class SocketEncryption {
 public:
  /// Number of entries in the XOR code table; valid key indexes are 0 to kCodeCount - 1.
  static constexpr int kCodeCount = 255;

  /// Installs the XOR code table (a configuration value shared with the server): exactly 255
  /// values of 0 to 255. Anything else is refused with an error line and the table stays as it
  /// was; returns whether the table was installed.
  static bool SetCodes(const std::vector<std::int64_t>& codes);
  /// Installs the table from the package settings, section "config", key "XorTable".
  static bool LoadCodes(const torvo::PackageSettings& settings);

  /// XORs every byte with code `keyIndex`, in place, and returns `bytes`; the same call
  /// enciphers and deciphers. An empty array is returned untouched. Otherwise throws
  /// std::out_of_range for an index outside 0..254 and std::logic_error while no table is set.
  static std::string& DecryptXor(std::string& bytes, int keyIndex);

  /// AES (key of 16, 24 or 32 bytes, IV of 16) in CFB mode with 128-bit feedback over the input
  /// with PKCS#7 padding appended; returns a new array (always a multiple of 16 bytes long).
  /// Throws std::invalid_argument for a key or IV of another size.
  static std::string Encrypt(const std::string& bytes, const std::string& key, const std::string& iv);
};
