/*
 * Serves canned HTTP routes from background threads while the test thread steps the world until a
 * request finishes. Handlers leave what they saw in one record under mutex_, and tests read it
 * back as copies. /slow and the second half of /partial wait on release_ until Release sets
 * released_, or for five seconds. Teardown order matters: the world goes first, then waiting
 * handlers are let go, then the servers are joined.
 */
#include "web_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace torvo::testing {

ServerThread::ServerThread(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // listen_after_bind blocks on the new thread, so the constructor polls until the server reports
  // that it runs. The deadline keeps a listen that fails from hanging the test.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServerThread::~ServerThread() {
  // stop() makes listen_after_bind return; without it join() would wait forever.
  server_->stop();
  thread_.join();
}

WebTest::WebTest() = default;

WebTest::~WebTest() {
  // The World first, so its connections close before the servers wait for them.
  world_.reset();
  // A handler still waiting in /slow or /partial would otherwise hold up the join for up to five
  // seconds.
  Release();
  servers_.clear();
  WebRequest::SetCaBundle("");
}

int WebTest::StartServer(std::unique_ptr<httplib::Server> server) {
  // Copied into the handlers below. It captures the fixture, so the servers must be gone before
  // the fixture's members are. seen_ is overwritten per request, while the count adds up over the
  // fixture's servers.
  auto record = [this](const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    ++request_count_;
    seen_ = SeenRequest{req.method, req.path, req.body, req.headers, req.params};
  };
  server->Get("/text", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_header("X-Reply", "yes");
    res.set_content("hello, world", "text/plain");
  });
  server->Get("/bytes", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    std::string bytes;
    for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>(i & 0xff));
    res.set_content(bytes, "application/octet-stream");
  });
  server->Get("/png", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content(TinyPng(), "image/png");
  });
  auto echo = [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content(req.method + ":" + req.body, "text/plain");
  };
  server->Get("/echo", echo);
  server->Post("/echo", echo);
  server->Put("/echo", echo);
  server->Get("/missing", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = 404;
    res.set_content("no such thing", "text/plain");
  });
  server->Get("/slow", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    // record has already given the mutex back, which matters because std::mutex is not recursive.
    // The wait unlocks it too, so Seen and Release can run meanwhile.
    std::unique_lock lock(mutex_);
    release_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
    res.set_content("late", "text/plain");
  });
  // Half of a 1000-byte body, then the rest once the test releases it.
  server->Get("/partial", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content_provider(1000, "application/octet-stream",
                             [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // httplib calls the provider until 1000 bytes are out: offset 0
                               // sends 500 at once, offset 500 waits and sends the rest.
                               if (offset > 0) {
                                 std::unique_lock lock(mutex_);
                                 release_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
                               }
                               sink.write(std::string(500, 'x').data(), 500);
                               return true;
                             });
  });
  servers_.push_back(std::make_unique<ServerThread>(std::move(server)));
  return servers_.back()->port();
}

bool WebTest::Pump(const std::shared_ptr<WebRequest>& request, double max_seconds) {
  return PumpUntil([&] { return request->done(); }, max_seconds);
}

bool WebTest::PumpUntil(const std::function<bool()>& condition, double max_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_seconds);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    Step();
    if (!condition()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return condition();
}

void WebTest::Release() {
  {
    // Setting the flag under the mutex means a handler cannot miss it between its check and its
    // sleep. It is never cleared, so later /slow requests in the same test answer at once.
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  release_.notify_all();
}

SeenRequest WebTest::Seen() {
  std::lock_guard lock(mutex_);
  return seen_;
}

int WebTest::RequestCount() {
  std::lock_guard lock(mutex_);
  return request_count_;
}

std::string HeaderOf(const SeenRequest& seen, const std::string& name) {
  auto it = seen.headers.find(name);
  return it == seen.headers.end() ? std::string() : it->second;
}


std::string TinyPng() {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
      0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x42, 0xff, 0x01, 0x0f, 0xf9, 0x03,
      0xfd, 0x85, 0x11, 0x99, 0x76, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The explicit size keeps the zero bytes; a plain C string would end after eight bytes.
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

}  // namespace torvo::testing
