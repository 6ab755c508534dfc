// The request object: building a transfer from its description, and reading its results.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "torvo/assets/texture.h"
#include "web_internal.h"
#include "torvo/core/strings.h"
#include "torvo/files/files.h"

namespace torvo {
namespace {

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// NUL counts too: libcurl takes header lines as C strings, so it would cut the line short.
bool BreaksHeaderLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

void FormEscape(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '*') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    FormEscape(name, out);
    out.push_back('=');
    FormEscape(value, out);
  }
  return out;
}

// True for file:// addresses and for anything without a scheme; `path` gets the file to read.
// A file address naming another host is not ours to read: `path` stays empty.
bool IsFileAddress(const std::string& url, std::string* path) {
  if (StartsWithIgnoreCase(url, "file://")) {
    std::string_view rest = std::string_view(url).substr(7);
    if (StartsWithIgnoreCase(rest, "localhost/")) rest.remove_prefix(9);
    path->clear();
    if (!rest.empty() && rest.front() == '/') *path = PercentDecode(rest);
    // An encoded NUL would cut the path short at the system call and name another file.
    if (path->find('\0') != std::string::npos) path->clear();
    return true;
  }
  if (url.find("://") == std::string::npos) {
    *path = url;
    return true;
  }
  return false;
}

std::string_view ReasonPhrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// "HTTP/1.1 404 Not Found" as the server sent it; HTTP/2 sends no reason, so one is added.
std::string StatusError(std::string_view status_line, long status) {
  std::string text(Trim(status_line));
  std::string code = std::to_string(status);
  if (text.empty()) text = "HTTP/1.1 " + code;
  if (text.size() >= code.size() && text.compare(text.size() - code.size(), code.size(), code) == 0) {
    std::string_view reason = ReasonPhrase(status);
    if (!reason.empty()) text.append(" ").append(reason);
  }
  return text;
}

constexpr long kReceiveBufferBytes = 128 * 1024;

std::string TooLarge(std::int64_t limit) { return "answer larger than " + std::to_string(limit) + " bytes"; }

// Returning less than `n` makes libcurl stop the transfer; `stop_error` then says why.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* impl = static_cast<WebRequest::Impl*>(user);
  std::size_t n = size * count;
  if (!impl->owner) return 0;
  impl->bytes_since_check = true;
  const std::int64_t limit = impl->owner->desc().max_body_bytes;
  if (!impl->content_length_known) {
    impl->content_length_known = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(impl->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
      impl->owner->set_expected_size(length);
    // A declared size past the limit ends the transfer before its bytes arrive.
    if (limit >= 0 && length > limit) {
      impl->stop_error = TooLarge(limit);
      return 0;
    }
    // One allocation for a declared body instead of a doubling series of them; a declared size
    // is only a claim, so a huge one reserves no more than a modest share.
    constexpr curl_off_t kMostReserved = 16 << 20;
    if (impl->body_fd < 0 && length > 0) impl->owner->mutable_body().reserve(static_cast<std::size_t>(std::min(length, kMostReserved)));
  }
  if (limit >= 0 && impl->received + n > static_cast<std::uint64_t>(limit)) {
    impl->stop_error = TooLarge(limit);
    return 0;
  }
  if (impl->body_fd >= 0) {
    Status written = files::WriteAllFd(impl->body_fd, data, n, "cannot write " + impl->owner->desc().body_file);
    if (!written.ok()) {
      impl->stop_error = written.detail();
      return 0;
    }
  } else {
    impl->owner->mutable_body().append(data, n);
  }
  if (const auto& piece = impl->owner->desc().on_body_piece) piece(std::string_view(data, n));
  impl->received += n;
  impl->owner->set_received(impl->received);
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* impl = static_cast<WebRequest::Impl*>(user);
  std::size_t n = size * count;
  if (!impl->owner) return 0;
  impl->bytes_since_check = true;
  std::string_view line(data, n);
  if (StartsWithIgnoreCase(line, "HTTP/")) {
    // A new response (after a redirect or an interim 1xx): only the last one's headers count.
    impl->status_line = std::string(Trim(line));
    impl->owner->mutable_headers().clear();
    impl->owner->mutable_body().clear();
    if (impl->body_fd >= 0 && (::ftruncate(impl->body_fd, 0) != 0 || ::lseek(impl->body_fd, 0, SEEK_SET) != 0)) {
      impl->stop_error = "cannot rewind " + impl->owner->desc().body_file;
      return 0;
    }
    impl->received = 0;
    impl->owner->set_received(0);
    impl->content_length_known = false;
    if (const auto& start = impl->owner->desc().on_body_start) start();
    return n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    impl->owner->mutable_headers().emplace_back(std::string(Trim(line.substr(0, colon))),
                                                std::string(Trim(line.substr(colon + 1))));
  }
  return n;
}

// Sets up the easy handle; fails when libcurl refuses.
Status SetUpTransfer(const WebRequestDesc& desc, WebRequest::Impl& impl) {
  impl.easy.reset(curl_easy_init());
  CURL* easy = impl.easy.get();
  if (!easy) return Status::IoError("cannot create a transfer");
  curl_easy_setopt(easy, CURLOPT_URL, desc.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, impl.error_buffer.data());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &impl);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &impl);
  // Larger pieces than libcurl's 16 KiB: a large answer costs fewer reads, body callbacks and
  // hand-overs to a digest thread.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  // Clamped before the cast: infinity or a double past long's range has no conversion.
  if (desc.timeout_seconds > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::clamp(desc.timeout_seconds * 1000.0, 1.0, 1e15)));
  if (!CaBundlePath().empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, CaBundlePath().c_str());

  bool has_content_type = false;
  curl_slist* list = nullptr;
  auto add = [&](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  };
  // A server that never answers 100-continue would stall every larger upload for a second.
  add("Expect:");
  for (const auto& [name, value] : desc.headers) {
    if (EqualsIgnoringAsciiCase(name, "Content-Type")) has_content_type = true;
    // "Name:" would remove the header; "Name;" is libcurl's way to send it empty.
    add(value.empty() ? name + ";" : name + ": " + value);
  }

  switch (desc.method) {
    case WebMethod::kGet:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case WebMethod::kPost:
    case WebMethod::kPut: {
      bool form = desc.method == WebMethod::kPost && !desc.form.empty();
      impl.upload = form ? EncodeForm(desc.form) : desc.body;
      if (!has_content_type)
        add(form ? "Content-Type: application/x-www-form-urlencoded" : "Content-Type: application/octet-stream");
      if (desc.method == WebMethod::kPut) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(impl.upload.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, impl.upload.data());
      break;
    }
  }
  impl.headers.reset(list);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  if (desc.certificate_handler) InstallCertificateHandler(desc.url, impl);
  return Status::Ok();
}

}  // namespace

WebRequest::WebRequest(WebRequestDesc desc, std::shared_ptr<Impl> impl)
    : Object(desc.url), desc_(std::move(desc)), impl_(std::move(impl)) {}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  WebRequestDesc desc;
  desc.url = std::move(url);
  return Send(std::move(desc));
}

std::shared_ptr<WebRequest> WebRequest::Send(WebRequestDesc desc) {
  auto impl = std::make_shared<Impl>();
  auto request = std::make_shared<WebRequest>(std::move(desc), impl);
  const WebRequestDesc& d = request->desc_;
  for (const auto& [name, value] : d.headers) {
    if (BreaksHeaderLine(name) || BreaksHeaderLine(value)) {
      request->Fail("refused: a request header name or value holds CR, LF or NUL; nothing was sent");
      return request;
    }
  }
  std::shared_ptr<WebDriver> driver = WebDriver::ForCurrentWorld();
  if (!driver) {
    request->Fail("no World is alive to run web requests");
    return request;
  }
  impl->driver = driver;
  if (!d.body_file.empty()) {
    impl->body_fd = ::open(d.body_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (impl->body_fd < 0) {
      request->Fail("cannot create " + d.body_file + ": " + std::strerror(errno));
      return request;
    }
  }
  if (IsFileAddress(d.url, &impl->file_path)) {
    driver->Start(request);
    return request;
  }
  if (Status set_up = SetUpTransfer(d, *impl); !set_up.ok()) {
    request->Fail(set_up.detail());
    return request;
  }
  driver->Start(request);
  return request;
}

void WebRequest::Complete(long status, std::string error) {
  if (done_) return;
  done_ = true;
  status_ = status;
  if (error.empty() && status >= 400) error = StatusError(impl_ ? impl_->status_line : std::string(), status);
  error_ = std::move(error);
}

void CloseBodyFile(const WebRequest& request, WebRequest::Impl& impl, bool keep) {
  if (impl.body_fd < 0) return;
  ::close(impl.body_fd);
  impl.body_fd = -1;
  if (!keep) ::unlink(request.desc().body_file.c_str());
}

void WebRequest::Fail(std::string error) {
  if (done_) return;
  if (impl_) CloseBodyFile(*this, *impl_, false);
  body_.clear();
  response_headers_.clear();
  Complete(status_, std::move(error));
}

void WebRequest::Abort() {
  if (done_) return;
  if (impl_) {
    if (auto driver = impl_->driver.lock()) driver->Abort(*this);
  }
  Fail("aborted");
}

std::shared_ptr<Texture2D> WebRequest::texture() const {
  if (!ok()) return nullptr;
  if (!texture_decoded_) {
    texture_decoded_ = true;
    texture_ = Texture2D::Decode(desc_.url, bytes()).value_or(nullptr);
  }
  return texture_;
}

std::string WebRequest::response_header(std::string_view name) const {
  for (const auto& [n, v] : response_headers_)
    if (EqualsIgnoringAsciiCase(n, name)) return v;
  return {};
}

float WebRequest::download_progress() const {
  if (done_) return 1.0f;
  if (expected_size_ <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(body_.size()) / static_cast<double>(expected_size_)));
}

}  // namespace torvo
