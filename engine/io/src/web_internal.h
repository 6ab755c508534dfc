#pragma once
// Private side of web requests: the per-request transfer state and the process-wide driver that
// pumps libcurl's multi handle from the live World.

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "torvo/io/web_request.h"

namespace torvo {

class WebDriver;

struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct WebRequest::Impl {
  std::weak_ptr<WebDriver> driver;
  /// Set while the transfer runs; callbacks reach the request through it. The driver holds the
  /// request alive for as long as this is set.
  WebRequest* owner = nullptr;
  std::unique_ptr<CURL, CurlEasyDeleter> easy;
  std::unique_ptr<curl_slist, CurlSlistDeleter> headers;
  /// The bytes sent; libcurl reads them in place, so they live as long as the transfer.
  std::string upload;
  /// Last status line received ("HTTP/1.1 404 Not Found"); redirects and 100-continue replace it.
  std::string status_line;
  /// The file to read, for requests without an easy handle; empty when the address names none.
  std::string file_path;
  bool content_length_known = false;
  /// The open `body_file` while the transfer runs; -1 otherwise.
  int body_fd = -1;
  std::uint64_t received = 0;
  /// Set by the callbacks when they stop the transfer (too large, body file unwritable): the
  /// request fails with this text instead of libcurl's.
  std::string stop_error;
  /// Real time of the last byte (or of the start), and whether bytes came since the last check.
  double last_byte_time = 0.0;
  bool bytes_since_check = false;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
};

/// One per World: created by the first request sent while that World lives and owned by the
/// World's kBeginFrame system, so it goes (aborting what is still running) with the World.
class WebDriver {
 public:
  WebDriver();
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  /// The driver of the live World, attached on first use; null when no World lives.
  static std::shared_ptr<WebDriver> ForCurrentWorld();

  /// Takes a configured request (easy handle set up, or a file path) and runs it.
  void Start(const std::shared_ptr<WebRequest>& request);
  void Abort(WebRequest& request);
  /// One frame's work: due file reads, then one non-blocking perform and its completions.
  void Pump();

 private:
  void Finish(CURL* easy, CURLcode result);
  /// Fails the transfers that received no byte for their stall time.
  void CheckStalls();
  void ReadFile(const std::shared_ptr<WebRequest>& request);

  CURLM* multi_;
  std::unordered_map<CURL*, std::shared_ptr<WebRequest>> transfers_;
  std::vector<std::shared_ptr<WebRequest>> file_reads_;
  /// Set while libcurl performs: a certificate handler runs then, and libcurl must not be
  /// re-entered, so its aborts wait in `aborted_` until the perform returns.
  bool performing_ = false;
  std::vector<CURL*> aborted_;
};

/// Closes the request's body file; removes it unless `keep`.
void CloseBodyFile(const WebRequest& request, WebRequest::Impl& impl, bool keep);

/// Process-wide CA bundle (empty: the system's trust store).
const std::string& CaBundlePath();

/// Installs the certificate handler of `impl`'s request on its easy handle: the handler, not
/// libcurl, then decides every TLS connection the transfer makes.
void InstallCertificateHandler(const std::string& url, WebRequest::Impl& impl);

}  // namespace torvo
