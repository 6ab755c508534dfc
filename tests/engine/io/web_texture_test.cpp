// Texture results: the body decoded once through the texture decoder.

#include <gtest/gtest.h>

#include "torvo/assets/texture.h"
#include "web_test_support.h"

namespace torvo::testing {
namespace {

class WebTextureTest : public WebTest {
 protected:
  // The WebTest base is fully built before port_ is initialised, so StartServer can already use
  // its mutex and server list.
  WebTextureTest() : port_(StartServer(std::make_unique<httplib::Server>())) {}
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port_;
};

TEST_F(WebTextureTest, TextureIsDecodedOnceAndOnlyFromImages) {
  auto png = WebRequest::Get(Url("/png"));
  auto text = WebRequest::Get(Url("/text"));
  ASSERT_TRUE(Pump(png));
  ASSERT_TRUE(Pump(text));
  auto texture = png->texture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 2);
  EXPECT_EQ(texture->height(), 1);
  // Two pixels of four bytes: opaque red, then opaque blue.
  EXPECT_EQ(texture->pixels(), (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
  // Comparing pointers, not pixels, shows that a second call returns the same texture instead of
  // decoding again.
  EXPECT_EQ(png->texture(), texture);
  EXPECT_EQ(text->texture(), nullptr);
}

}  // namespace
}  // namespace torvo::testing
