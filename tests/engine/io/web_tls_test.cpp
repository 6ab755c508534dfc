// HTTPS against a local server whose certificate comes from a CA made for the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "web_test_support.h"

namespace torvo::testing {
namespace {

// A CA and a server certificate for the host name "localhost" only, so that 127.0.0.1 is a
// trusted chain with the wrong host name.
class TestPki {
 public:
  // Makes a self-signed CA, then a server key with a signing request, then has the CA sign that
  // request with the extensions from server.ext. The && chain stops at the first command that
  // fails and leaves ok_ false.
  TestPki() {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(dir_ / "server.ext") << "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                          "extendedKeyUsage=serverAuth\n";
    const std::string d = dir_.path().string() + "/";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    ok_ = Run("openssl req -x509" + key + " -keyout " + d + "ca.key -out " + d + "ca.pem -days 2 -subj /CN=TestCA") &&
          Run("openssl req" + key + " -keyout " + d + "server.key -out " + d + "server.csr -subj /CN=localhost") &&
          Run("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.pem -CAkey " + d + "ca.key -CAcreateserial -out " +
              d + "server.pem -days 2 -extfile " + d + "server.ext");
  }
  bool ok() const { return ok_; }
  std::string ca() const { return (dir_ / "ca.pem").string(); }
  std::string cert() const { return (dir_ / "server.pem").string(); }
  std::string key() const { return (dir_ / "server.key").string(); }

 private:
  static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
  TempDir dir_;
  bool ok_ = false;
};

class WebTlsTest : public WebTest {
 protected:
  // One set of certificates serves the whole suite, since making it starts three openssl
  // processes.
  static void SetUpTestSuite() { pki_.emplace(); }
  static void TearDownTestSuite() { pki_.reset(); }
  static std::optional<TestPki> pki_;
};
std::optional<TestPki> WebTlsTest::pki_;

TEST_F(WebTlsTest, VerificationAndCertificateHandler) {
  ASSERT_TRUE(pki_->ok()) << "openssl could not make the test certificates";
  auto server = std::make_unique<httplib::SSLServer>(pki_->cert().c_str(), pki_->key().c_str());
  ASSERT_TRUE(server->is_valid());
  const std::string port = std::to_string(StartServer(std::move(server)));

  enum class Handler { kNone, kAccept, kRefuse, kStandard };
  // expect_verified is compared only when a handler is set, so its value in the kNone rows has no
  // effect.
  struct Case {
    const char* name;
    const char* host;
    bool trust_ca;
    Handler handler;
    bool expect_ok;
    bool expect_verified;  // what the handler is told
  };
  // Without a handler, the chain and the host name must both be right. With one, its answer
  // decides: kAccept gets through with no trusted CA, and kRefuse fails a valid certificate. The
  // wrong-host row expects verified to be false although the CA is trusted, so that flag covers
  // the name as well as the chain.
  const Case cases[] = {
      {"trusted chain and host", "localhost", true, Handler::kNone, true, false},
      {"wrong host name", "127.0.0.1", true, Handler::kNone, false, false},
      {"untrusted chain", "localhost", false, Handler::kNone, false, false},
      {"handler accepts untrusted", "localhost", false, Handler::kAccept, true, false},
      {"handler accepts trusted", "localhost", true, Handler::kAccept, true, true},
      // Right after an accepted connection to the same server: must not ride on it.
      {"handler refuses trusted", "localhost", true, Handler::kRefuse, false, true},
      {"standard check in handler, wrong host", "127.0.0.1", true, Handler::kStandard, false, false},
      {"standard check in handler, right host", "localhost", true, Handler::kStandard, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case before Send, so the previous row's trust does not carry over.
    WebRequest::SetCaBundle(c.trust_ca ? pki_->ca() : "");
    WebRequestDesc desc;
    desc.url = std::string("https://") + c.host + ":" + port + "/text";
    std::optional<CertificateInfo> seen;
    if (c.handler != Handler::kNone) {
      // seen is captured by reference and stays empty unless the handler runs, which the has_value
      // check below relies on.
      desc.certificate_handler = [&seen, h = c.handler](const CertificateInfo& info) {
        seen = info;
        return h == Handler::kAccept || (h == Handler::kStandard && info.verified);
      };
    }
    auto request = WebRequest::Send(desc);
    // Pump waits for completion, not success, so refused connections must also reach done().
    ASSERT_TRUE(Pump(request));
    EXPECT_EQ(request->ok(), c.expect_ok) << request->error();
    EXPECT_EQ(request->text(), c.expect_ok ? "hello, world" : "");
    if (c.handler != Handler::kNone) {
      ASSERT_TRUE(seen.has_value());
      EXPECT_EQ(seen->verified, c.expect_verified);
      EXPECT_EQ(seen->subject, "CN=localhost");
      EXPECT_EQ(seen->issuer, "CN=TestCA");
      EXPECT_FALSE(seen->der.empty());
      EXPECT_EQ(seen->url, desc.url);
    }
  }
}

// A handler runs inside the transfer's pump; aborting from there must neither free the transfer
// under libcurl (the caller already dropped its pointer) nor leave it stuck in the driver.
TEST_F(WebTlsTest, HandlerThatAbortsItsOwnRequest) {
  ASSERT_TRUE(pki_->ok()) << "openssl could not make the test certificates";
  auto server = std::make_unique<httplib::SSLServer>(pki_->cert().c_str(), pki_->key().c_str());
  ASSERT_TRUE(server->is_valid());
  const std::string url = "https://localhost:" + std::to_string(StartServer(std::move(server))) + "/text";
  WebRequest::SetCaBundle(pki_->ca());
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "caller keeps the request" : "caller drops the request");
    // The handler is built before the request exists, so it gets a shared box that is filled after
    // Send. The box holds a weak pointer because desc keeps a copy of the handler: a strong one
    // would keep the request alive, and watch could never expire.
    auto self = std::make_shared<std::weak_ptr<WebRequest>>();
    bool called = false;
    WebRequestDesc desc;
    desc.url = url;
    desc.certificate_handler = [self, &called](const CertificateInfo&) {
      called = true;
      if (auto request = self->lock()) request->Abort();
      // Accepting the certificate means that the failure checked below comes from the abort, not
      // from a refusal.
      return true;
    };
    auto request = WebRequest::Send(desc);
    *self = request;
    std::weak_ptr<WebRequest> watch = request;
    if (!keep) request.reset();
    // With keep true this ends once the handler has run. With keep false it also waits until the
    // last owner has let go of the request.
    ASSERT_TRUE(PumpUntil([&] { return called && watch.expired() == !keep; }));
    if (keep) {
      EXPECT_EQ(request->error(), "aborted");
      EXPECT_TRUE(request->text().empty());
    }
    // The aborted transfer must leave the driver: a later request still completes.
    auto next = WebRequest::Get(url);
    ASSERT_TRUE(Pump(next));
    EXPECT_TRUE(next->ok()) << next->error();
  }
}

}  // namespace
}  // namespace torvo::testing
