/*
 * Frames are checked against hex text written out by hand, so the expected layout does not come
 * from the code under test. The sending side is compared as a whole frame, including the leading
 * length. The receiving side is given only the payload that follows the length, and its fields are
 * read back one by one.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "net/proto_msg.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // Without the cast a byte such as 0xFF could be negative and index before the start of the
    // digits.
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Taking int lets a list hold values such as 0x80 beside characters, and zero bytes are kept.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

TEST(SendProtoMsgTest, FrameLayout) {
  struct Case {
    std::int64_t ul;
    std::int32_t id;
    std::string body;
    std::string frame;
  };
  const Case cases[] = {
      {1, 0x1234, "abc", "0000000D" "0000000000000001" "1234" "616263"},
      {7, 0x12345, "", "0000000A" "0000000000000007" "2345"},  // only the low 16 bits of the id
      {-2, 0xFFFF, "\xff", "0000000B" "FFFFFFFFFFFFFFFE" "FFFF" "FF"},
  };
  for (const Case& c : cases) {
    const std::string frame = SendProtoMsg(c.ul, c.id, c.body).SendStream();
    EXPECT_EQ(Hex(frame), c.frame) << "ul " << c.ul;
    // The fixed part is 4 bytes of length, 8 of number and 2 of id.
    EXPECT_EQ(frame.size(), c.body.size() + 14);
  }
}

TEST(SendProtoMsgTest, RenumberingChangesOnlyTheSequenceNumber) {
  SendProtoMsg msg(5, 9, "xy");
  msg.UlSn(6);
  EXPECT_EQ(msg.UlSn(), 6);
  // The length is 12: 8 for the number, 2 for the id and 2 for "xy".
  EXPECT_EQ(Hex(msg.SendStream()), "0000000C" "0000000000000006" "0009" "7879");
}

TEST(ReceiveProtoMsgTest, ParsesPayloads) {
  struct Case {
    std::string payload;
    std::int64_t dlSn;
    std::int32_t id;
    std::string body;
  };
  const Case cases[] = {
      {Bytes({0, 0, 0, 0, 0, 0, 1, 2, 0x12, 0x34}), 0x102, 0x1234, ""},  // exactly 10 bytes
      {Bytes({0, 0, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF, 'h', 'i'}), 3, 65535, "hi"},
      {Bytes({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 1}), INT64_MIN, 1, ""},
  };
  for (const Case& c : cases) {
    const ReceiveProtoMsg msg(c.payload);
    EXPECT_EQ(msg.DlSn(), c.dlSn);
    EXPECT_EQ(msg.ProtoId(), c.id);
    EXPECT_EQ(msg.Bytes(), c.body);
  }
}

TEST(ReceiveProtoMsgTest, PayloadShorterThanTenBytesThrows) {
  // Number and id together need ten bytes, so nine is the longest payload that must be refused.
  EXPECT_THROW(ReceiveProtoMsg(std::string(9, '\0')), std::out_of_range);
  EXPECT_THROW(ReceiveProtoMsg(std::string()), std::out_of_range);
}

}  // namespace
