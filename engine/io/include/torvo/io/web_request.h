#pragma once
// Web requests: GET, POST and PUT over HTTP(S), file:// addresses and plain paths.
//
// A request starts when it is sent and is pumped once per frame by the World (kBeginFrame, so a
// completion is seen in the frame it arrives); no call here ever blocks a frame. Staged tasks wait
// for a request with `co_await request` (it is a pending operation: done()). Network requests run
// on libcurl's multi interface; file:// addresses and plain paths are read from disk and complete
// in a later frame, like network ones. HTTPS is verified (chain to a trusted root, host name);
// there is no default time-out and no default size limit.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "torvo/core/object.h"

namespace torvo {

class Texture2D;

enum class WebMethod : std::uint8_t { kGet, kPost, kPut };

/// What a certificate handler sees of the server's certificate chain.
struct CertificateInfo {
  std::string url;
  std::string subject;
  std::string issuer;
  std::vector<std::uint8_t> der;  // the leaf certificate
  bool verified = false;          // the standard verification (chain and host name) passed
};

struct WebRequestDesc {
  std::string url;
  WebMethod method = WebMethod::kGet;
  /// Raw body for POST and PUT (sent as is, with the headers below; Content-Type
  /// "application/octet-stream" unless the headers name one). GET sends no body.
  std::string body;
  /// url-encoded form fields for POST, in order; a name may repeat. Used instead of `body` when
  /// not empty (Content-Type "application/x-www-form-urlencoded" unless the headers name one).
  std::vector<std::pair<std::string, std::string>> form;
  /// Sent in order; an empty value is sent as an empty header.
  std::vector<std::pair<std::string, std::string>> headers;
  /// Whole request, in seconds; 0: no time-out.
  double timeout_seconds = 0.0;
  /// Seconds of wall-clock time without any byte received after which the request fails with
  /// "no data received for N s" (checked once per frame); 0: never.
  double stall_timeout_seconds = 0.0;
  /// The largest body accepted, in bytes: a larger declared size (Content-Length) or more bytes
  /// received fail the request with "answer larger than N bytes" and stop the transfer;
  /// -1: no limit.
  std::int64_t max_body_bytes = -1;
  /// When set, the body goes to this file (created or truncated) as it arrives instead of into
  /// memory, and text() stays empty; the file is removed when the request fails.
  std::string body_file;
  /// When set, decides whether each TLS connection of the request is accepted, also when the
  /// standard verification failed; called on the main thread during the frame's pump. A request
  /// with a handler to an https address makes its own connection and leaves it unused by others,
  /// because the decision belongs to this handler. Null: the standard verification decides.
  std::function<bool(const CertificateInfo&)> certificate_handler;
  /// When set, see the body as it arrives, on the main thread during the frame's pump, for work
  /// that can go on while the rest comes (a checksum): on_body_start when an answer's body begins
  /// (again after a redirect or an interim answer), then on_body_piece with each piece in order.
  /// Network answers only: a file read calls neither.
  std::function<void()> on_body_start;
  std::function<void(std::string_view piece)> on_body_piece;
};

class WebRequest final : public Object {
 public:
  /// Starts a request; it runs even when the caller drops its pointer (the driver holds it until
  /// done). Redirects are followed (http and https only, at most 10). A header name or value
  /// holding CR, LF or NUL is refused: the request is done at once with an error and nothing is
  /// sent. Without a live World the request is done at once with an error. When that World is
  /// destroyed, requests still running end with the error "aborted".
  static std::shared_ptr<WebRequest> Send(WebRequestDesc desc);
  static std::shared_ptr<WebRequest> Get(std::string url);

  /// Process-wide: the CA bundle file (PEM) that HTTPS requests sent afterwards trust (empty:
  /// the system's trust store).
  static void SetCaBundle(std::string path);

  const char* type_name() const override { return "WebRequest"; }
  const std::string& url() const { return desc_.url; }

  bool done() const { return done_; }
  /// Non-empty on failure: transport errors and HTTP statuses of 400 and above alike
  /// ("HTTP/1.1 404 Not Found"-style text for statuses, libcurl's text for transport errors).
  const std::string& error() const { return error_; }
  bool ok() const { return done_ && error_.empty(); }
  /// The HTTP status once done; 0 for file reads and when no answer arrived.
  long status_code() const { return status_; }
  /// The body; also kept for error statuses.
  const std::string& text() const { return body_; }
  /// Moves the body out without a copy; text() is empty afterwards.
  std::string TakeBody() { return std::exchange(body_, std::string()); }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()};
  }
  /// The body decoded as a PNG/JPEG/BMP texture on the first call after success; null when it
  /// is not one, while running, and after a failure.
  std::shared_ptr<Texture2D> texture() const;
  /// Header of the last response (after redirects) by name, case-insensitive; empty when absent.
  std::string response_header(std::string_view name) const;
  /// 0..1 of the body while running, when the server gave its size (0 otherwise); 1 when done.
  float download_progress() const;
  /// Body bytes received so far (also those written to `body_file`).
  std::uint64_t downloaded_bytes() const { return received_; }

  /// Stops the request: it is done with the error "aborted" and no data. No effect once done.
  void Abort();

  // The driver's side; not for callers.
  struct Impl;
  WebRequest(WebRequestDesc desc, std::shared_ptr<Impl> impl);
  /// Done with the answer received; a status of 400 and above becomes the error text.
  void Complete(long status, std::string error);
  /// Done with an error and no data.
  void Fail(std::string error);
  std::string& mutable_body() { return body_; }
  void set_received(std::uint64_t bytes) { received_ = bytes; }
  std::vector<std::pair<std::string, std::string>>& mutable_headers() { return response_headers_; }
  void set_expected_size(std::int64_t size) { expected_size_ = size; }
  const WebRequestDesc& desc() const { return desc_; }

 private:
  friend class WebDriver;
  WebRequestDesc desc_;
  std::shared_ptr<Impl> impl_;
  bool done_ = false;
  long status_ = 0;
  std::string error_;
  std::string body_;
  std::int64_t expected_size_ = -1;
  std::uint64_t received_ = 0;
  std::vector<std::pair<std::string, std::string>> response_headers_;
  mutable std::shared_ptr<Texture2D> texture_;
  mutable bool texture_decoded_ = false;
};

}  // namespace torvo
