// The receive loop splits the game server's byte stream into frames. The input is fed in pieces
// whose sizes come from its first byte, as recv() would hand them over.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/proto_msg.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view stream = torvo::fuzz::Text(data + 1, size - 1);
  constexpr std::int64_t kMax = 4096;
  std::string held;
  std::vector<ReceiveProtoMsg> out;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    held.append(stream.substr(at, piece));
    const std::size_t before = out.size();
    const FrameScan scan = ScanFrames(held, kMax, out);
    if (scan.consumed > held.size()) torvo::fuzz::Fail("consumed more than was held");
    std::size_t frames_bytes = 0;
    for (std::size_t i = before; i < out.size(); ++i) {
      frames_bytes += 14 + out[i].Bytes().size();
      if (out[i].ProtoId() < 0 || out[i].ProtoId() > 0xFFFF) torvo::fuzz::Fail("a message id outside 16 bits");
    }
    if (frames_bytes != scan.consumed) torvo::fuzz::Fail("the frames parsed do not add up to the bytes consumed");
    if (scan.bad) {
      if (scan.badLength >= 10 && scan.badLength <= kMax) torvo::fuzz::Fail("a valid length was refused");
      break;
    }
    if (scan.needed <= held.size() - scan.consumed) torvo::fuzz::Fail("stopped with a whole frame left");
    held.erase(0, scan.consumed);
  }
  return 0;
}
