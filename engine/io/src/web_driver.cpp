// The driver: one libcurl multi handle per World, pumped once per frame, never blocking.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "torvo/core/world.h"
#include "torvo/files/files.h"
#include "web_internal.h"

namespace torvo {
namespace {

// The World's system owns the driver; this only finds it again while that World lives.
std::weak_ptr<WebDriver> g_driver;
std::string g_ca_bundle;

// Stalls are measured on the wall clock, not the World's: a virtual clock stepped faster than the
// network answers would otherwise make every slow answer a stall.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

const std::string& CaBundlePath() { return g_ca_bundle; }

void WebRequest::SetCaBundle(std::string path) { g_ca_bundle = std::move(path); }

WebDriver::WebDriver() {
  InitCurlOnce();
  multi_ = curl_multi_init();
}

WebDriver::~WebDriver() {
  // The World is going: what still runs ends as aborted rather than hanging on forever.
  for (auto& [easy, request] : transfers_) {
    curl_multi_remove_handle(multi_, easy);
    request->impl_->owner = nullptr;
    request->Fail("aborted");
  }
  transfers_.clear();
  for (auto& request : file_reads_) request->Fail("aborted");
  file_reads_.clear();
  if (multi_) curl_multi_cleanup(multi_);
}

std::shared_ptr<WebDriver> WebDriver::ForCurrentWorld() {
  if (auto driver = g_driver.lock()) return driver;
  if (!World::HasCurrent()) return nullptr;
  auto driver = std::make_shared<WebDriver>();
  World::Current().AddSystem(FramePhase::kBeginFrame, [driver] { driver->Pump(); });
  g_driver = driver;
  return driver;
}

void WebDriver::Start(const std::shared_ptr<WebRequest>& request) {
  WebRequest::Impl& impl = *request->impl_;
  impl.last_byte_time = Now();
  if (!impl.easy) {
    file_reads_.push_back(request);
    return;
  }
  CURLMcode code = multi_ ? curl_multi_add_handle(multi_, impl.easy.get()) : CURLM_BAD_HANDLE;
  if (code != CURLM_OK) {
    request->Fail(std::string("cannot start the transfer: ") + curl_multi_strerror(code));
    return;
  }
  impl.owner = request.get();
  transfers_.emplace(impl.easy.get(), request);
}

void WebDriver::Abort(WebRequest& request) {
  WebRequest::Impl& impl = *request.impl_;
  std::erase_if(file_reads_, [&](const auto& r) { return r.get() == &request; });
  if (impl.easy && transfers_.count(impl.easy.get())) {
    impl.owner = nullptr;
    if (performing_) {
      // The driver keeps the request, and so the transfer libcurl is inside, until Pump ends it.
      aborted_.push_back(impl.easy.get());
      return;
    }
    curl_multi_remove_handle(multi_, impl.easy.get());
    // Erasing drops the driver's reference last: the caller still holds the request.
    transfers_.erase(impl.easy.get());
  }
}

void WebDriver::Pump() {
  // Only reads queued before this frame: a request sent during the pump completes next frame.
  if (!file_reads_.empty()) {
    auto reads = std::move(file_reads_);
    file_reads_.clear();
    for (auto& request : reads) ReadFile(request);
  }
  if (transfers_.empty()) return;
  int running = 0;
  performing_ = true;
  curl_multi_perform(multi_, &running);
  performing_ = false;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
  }
  for (CURL* easy : std::exchange(aborted_, {})) {
    if (!transfers_.count(easy)) continue;  // it ended in this pump
    curl_multi_remove_handle(multi_, easy);
    transfers_.erase(easy);
  }
  CheckStalls();
}

void WebDriver::CheckStalls() {
  const double now = Now();
  std::vector<CURL*> stalled;
  for (auto& [easy, request] : transfers_) {
    WebRequest::Impl& impl = *request->impl_;
    const double limit = request->desc().stall_timeout_seconds;
    if (impl.bytes_since_check || limit <= 0) {
      impl.bytes_since_check = false;
      impl.last_byte_time = now;
    } else if (now - impl.last_byte_time >= limit) {
      stalled.push_back(easy);
    }
  }
  for (CURL* easy : stalled) {
    auto it = transfers_.find(easy);
    std::shared_ptr<WebRequest> request = std::move(it->second);
    transfers_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    request->impl_->owner = nullptr;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", request->desc().stall_timeout_seconds);
    request->Fail(std::string("no data received for ") + seconds + " s");
  }
}

void WebDriver::Finish(CURL* easy, CURLcode result) {
  auto it = transfers_.find(easy);
  if (it == transfers_.end()) return;
  std::shared_ptr<WebRequest> request = std::move(it->second);
  transfers_.erase(it);
  curl_multi_remove_handle(multi_, easy);
  WebRequest::Impl& impl = *request->impl_;
  impl.owner = nullptr;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (!impl.stop_error.empty()) {
    request->Fail(std::move(impl.stop_error));
  } else if (result != CURLE_OK) {
    std::string error = impl.error_buffer[0] ? std::string(impl.error_buffer.data()) : curl_easy_strerror(result);
    request->Fail(std::move(error));
  } else {
    request->Complete(status, {});
  }
  CloseBodyFile(*request, impl, request->ok());
  // The connection stays in the multi handle's cache for the next request to the same host.
  impl.easy.reset();
  impl.headers.reset();
  std::string().swap(impl.upload);
}

void WebDriver::ReadFile(const std::shared_ptr<WebRequest>& request) {
  if (request->done()) return;
  const std::string& path = request->impl_->file_path;
  if (path.empty()) {
    request->Fail("cannot read file address: " + request->url());
    return;
  }
  if (!files::IsFile(path)) {
    request->Fail("cannot read file: " + path + " (no such file)");
    return;
  }
  const std::int64_t limit = request->desc().max_body_bytes;
  if (limit >= 0 && files::FileSize(path) > limit) {
    request->Fail("answer larger than " + std::to_string(limit) + " bytes");
    return;
  }
  auto text = files::ReadText(path);
  if (!text) {
    request->Fail("cannot read file: " + path + " (" + text.status().detail() + ")");
    return;
  }
  WebRequest::Impl& impl = *request->impl_;
  request->set_received(text->size());
  if (impl.body_fd >= 0) {
    const char* p = text->data();
    for (std::size_t left = text->size(); left > 0;) {
      ssize_t w = ::write(impl.body_fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        request->Fail("cannot write " + request->desc().body_file);
        return;
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  } else {
    request->mutable_body() = std::move(*text);
  }
  request->Complete(0, {});
  CloseBodyFile(*request, impl, true);
}

}  // namespace torvo
