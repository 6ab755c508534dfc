#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "torvo/crypto/digest.h"
#include "torvo/crypto/md5_stream.h"

namespace torvo {
namespace {

// However the bytes are cut, the digest is the whole's; a restart forgets what came before.
TEST(Md5StreamTest, PiecesHashLikeTheWhole) {
  std::string whole;
  for (int i = 0; i < 100000; ++i) whole += static_cast<char>(i * 7 + i / 251);
  struct Case {
    const char* name;
    std::vector<std::size_t> cuts;  // piece sizes; the rest is the last piece
  };
  const Case cases[] = {{"one piece", {}}, {"bytes then a run", {1, 1, 63, 64, 4096}}, {"16 KiB pieces", {16384, 16384, 16384}}};
  DigestThread thread;
  for (const Case& c : cases) {
    auto md5 = thread.NewMd5();
    md5->Feed("bytes of an earlier answer");
    md5->Restart();
    std::size_t at = 0;
    for (std::size_t cut : c.cuts) {
      md5->Feed(std::string_view(whole).substr(at, cut));
      at += cut;
    }
    md5->Feed(std::string_view(whole).substr(at));
    EXPECT_EQ(md5->FinishHex(), Md5Hex(whole)) << c.name;
    // A finished stream starts again.
    md5->Feed("abc");
    EXPECT_EQ(md5->FinishHex(), "900150983cd24fb0d6963f7d28e17f72") << c.name;
  }
  EXPECT_EQ(thread.NewMd5()->FinishHex(), "d41d8cd98f00b204e9800998ecf8427e");  // nothing fed
}

// Streams are fed from several places at once in a download; each keeps its own order.
TEST(Md5StreamTest, InterleavedStreamsStayApart) {
  DigestThread thread;
  auto a = thread.NewMd5();
  auto b = thread.NewMd5();
  std::string text_a, text_b;
  for (int i = 0; i < 200; ++i) {
    const std::string piece_a(100 + i, static_cast<char>('a' + i % 26));
    const std::string piece_b(300 - i, static_cast<char>('A' + i % 26));
    a->Feed(piece_a);
    b->Feed(piece_b);
    text_a += piece_a;
    text_b += piece_b;
  }
  EXPECT_EQ(b->FinishHex(), Md5Hex(text_b));
  EXPECT_EQ(a->FinishHex(), Md5Hex(text_a));
}

// A stream kept past its thread is fed in vain and finishes empty, so its owner hashes by itself.
TEST(Md5StreamTest, AStreamOutlivingItsThreadFinishesEmpty) {
  std::shared_ptr<Md5Stream> md5;
  {
    DigestThread thread;
    md5 = thread.NewMd5();
    md5->Feed("fed before the end");
  }
  md5->Feed("fed after");
  EXPECT_EQ(md5->FinishHex(), "");
}

}  // namespace
}  // namespace torvo
