/*
 * Builds and parses socket frames: a big-endian 32-bit length, 8 bytes of _ulSn, 2 bytes of
 * protocol id, then the body. The length counts what follows it, so a 5-byte body gives length 15
 * and a 19-byte frame. SendStream writes one frame; ScanFrames cuts received bytes into frames and
 * passes each, without its length field, to the ReceiveProtoMsg constructor.
 */
#include "net/proto_msg.h"

#include <stdexcept>
#include <string>

SendProtoMsg::SendProtoMsg(std::int64_t ul, std::int32_t protoId, std::string bytes)
    : _ulSn(ul), _protoId(protoId), _bytes(std::move(bytes)) {}

std::string SendProtoMsg::SendStream() const {
  // The length field is 32 bits; a body that cannot be described by it is a caller's error.
  if (_bytes.size() > 0x7FFFFFFFu - 10u) throw std::length_error("SendProtoMsg: body too long for one frame");
  std::string frame(14 + _bytes.size(), '\0');
  const auto length = static_cast<std::uint32_t>(_bytes.size() + 10);
  const auto ul = static_cast<std::uint64_t>(_ulSn);
  // Only the low 16 bits of the id travel: 65537 goes out as 1.
  const auto id = static_cast<std::uint16_t>(static_cast<std::uint32_t>(_protoId) & 0xFFFFu);
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>(length >> (24 - 8 * i));
  for (int i = 0; i < 8; ++i) frame[4 + i] = static_cast<char>(ul >> (56 - 8 * i));
  frame[12] = static_cast<char>(id >> 8);
  frame[13] = static_cast<char>(id);
  frame.replace(14, _bytes.size(), _bytes);
  return frame;
}

namespace {

void CheckRange(std::string_view bytes, int offset, int count) {
  // The negative test comes first, as the cast would turn such an offset into a huge value. Both
  // callers have already returned for a count of 0 or less.
  if (offset < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > bytes.size()) {
    throw std::out_of_range("read of " + std::to_string(count) + " bytes at offset " + std::to_string(offset) +
                            " past the end of " + std::to_string(bytes.size()) + " bytes");
  }
}

}  // namespace

std::int64_t ReceiveProtoMsg::ReadBytesLong(std::string_view bytes, int offset, int count) {
  if (count <= 0) return 0;
  CheckRange(bytes, offset, count);
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return static_cast<std::int64_t>(value);
}

std::int32_t ReceiveProtoMsg::ReadBytesInt(std::string_view bytes, int offset, int count) {
  if (count <= 0) return 0;
  CheckRange(bytes, offset, count);
  std::uint32_t value = 0;
  // Two bytes are not sign-extended, so FF FE gives 65534.
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return static_cast<std::int32_t>(value);
}

ReceiveProtoMsg::ReceiveProtoMsg(std::string_view bytes)
    : _dlSn(ReadBytesLong(bytes, 0, 8)), _protoId(ReadBytesInt(bytes, 8, 2)) {
  // Fewer than 10 bytes have already thrown in the reads above.
  _bytes.assign(bytes.substr(10));
}

FrameScan ScanFrames(std::string_view held, std::int64_t maxFrameLength, std::vector<ReceiveProtoMsg>& out) {
  FrameScan scan;
  while (held.size() - scan.consumed >= 4) {
    std::uint32_t field = 0;
    for (std::size_t i = 0; i < 4; ++i) field = (field << 8) | static_cast<std::uint8_t>(held[scan.consumed + i]);
    // A field with its top bit set turns negative here and fails the lower bound of 10.
    const auto length = static_cast<std::int32_t>(field);
    if (length < 10 || length > maxFrameLength) {
      scan.bad = true;
      scan.badLength = length;
      return scan;
    }
    const std::size_t frame = 4 + static_cast<std::size_t>(length);
    if (held.size() - scan.consumed < frame) {
      // Counted from consumed, so the caller can grow its buffer to hold the whole frame. With
      // under 4 bytes left the loop ends and this is not set.
      scan.needed = frame;
      return scan;
    }
    out.emplace_back(held.substr(scan.consumed + 4, static_cast<std::size_t>(length)));
    scan.consumed += frame;
  }
  return scan;
}
