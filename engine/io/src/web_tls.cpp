// Certificate handlers: our own chain check in OpenSSL's verification slot, so the handler sees
// the standard result (chain to a trusted root, host name) and has the last word.

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cctype>
#include <memory>
#include <string_view>

#include "torvo/core/log.h"
#include "web_internal.h"
#include "torvo/core/strings.h"

namespace torvo {
namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string NameText(const X509_NAME* name) {
  if (!name) return {};
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) return {};
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string HostOf(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return {};
  std::string text(host);
  curl_free(host);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  return text;
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Called once per handshake, in place of OpenSSL's own chain verification.
int VerifyChain(X509_STORE_CTX* store_ctx, void* arg) {
  auto* impl = static_cast<WebRequest::Impl*>(arg);
  WebRequest* request = impl->owner;
  if (!request || !impl->easy) return 0;

  char* effective = nullptr;
  curl_easy_getinfo(impl->easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
  CertificateInfo info{};
  info.url = effective ? effective : request->url();
  std::string host = HostOf(info.url);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store_ctx);
  bool host_set = !host.empty() && (IsIpAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                                                      : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1);
  info.verified = host_set && X509_verify_cert(store_ctx) == 1;

  if (X509* leaf = X509_STORE_CTX_get0_cert(store_ctx)) {
    info.subject = NameText(X509_get_subject_name(leaf));
    info.issuer = NameText(X509_get_issuer_name(leaf));
    int size = i2d_X509(leaf, nullptr);
    if (size > 0) {
      info.der.resize(static_cast<std::size_t>(size));
      unsigned char* out = info.der.data();
      i2d_X509(leaf, &out);
    }
  }

  bool accept = false;
  try {
    accept = request->desc().certificate_handler(info);
  } catch (const std::exception& e) {
    Log::Error(std::string("WebRequest: certificate handler failed: ") + e.what());
  } catch (...) {
    Log::Error("WebRequest: certificate handler failed");
  }
  if (accept) {
    X509_STORE_CTX_set_error(store_ctx, X509_V_OK);
    return 1;
  }
  if (X509_STORE_CTX_get_error(store_ctx) == X509_V_OK) X509_STORE_CTX_set_error(store_ctx, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

CURLcode SetUpTlsContext(CURL*, void* ssl_ctx, void* arg) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  // libcurl skips its trust store when it is not verifying; the handler still needs the result.
  if (!CaBundlePath().empty()) {
    X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), CaBundlePath().c_str());
  } else {
    SSL_CTX_set_default_verify_paths(ctx);
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, &VerifyChain, arg);
  return CURLE_OK;
}

}  // namespace

void InstallCertificateHandler(const std::string& url, WebRequest::Impl& impl) {
  CURL* easy = impl.easy.get();
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &SetUpTlsContext);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &impl);
  // A connection accepted by one handler must not carry another request, whose handler might
  // refuse it, and a resumed session would skip the handler altogether.
  curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  if (EqualsIgnoringAsciiCase(std::string_view(url).substr(0, 8), "https://")) {
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
}

}  // namespace torvo
