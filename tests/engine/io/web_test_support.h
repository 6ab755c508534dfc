#pragma once
// A local HTTP(S) server on 127.0.0.1 (free port) for the web request tests, and a fixture that
// pumps requests through World::Step.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "test_world.h"
#include "torvo/io/web_request.h"

namespace torvo::testing {

/// What the server saw of the last request.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  httplib::Params params;
};

/// The first value of a request header, "" when absent.
std::string HeaderOf(const SeenRequest& seen, const std::string& name);

/// Runs `server` on its own thread; stops and joins on destruction.
class ServerThread {
 public:
  explicit ServerThread(std::unique_ptr<httplib::Server> server);
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;
  int port() const { return port_; }
  httplib::Server& server() { return *server_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
};

class WebTest : public WorldTest {
 protected:
  WebTest();
  ~WebTest() override;

  /// Adds the shared routes (/text, /bytes, /png, /echo, /missing, /slow, /partial) to `server` and runs it until the fixture ends; returns its port.
  int StartServer(std::unique_ptr<httplib::Server> server);
  /// Steps frames until the request is done; bounded by real time because the network is real.
  bool Pump(const std::shared_ptr<WebRequest>& request, double max_seconds = 10.0);
  bool PumpUntil(const std::function<bool()>& condition, double max_seconds = 10.0);
  /// Lets /slow answer and /partial send its second half.
  void Release();
  SeenRequest Seen();
  int RequestCount();

  std::mutex mutex_;
  SeenRequest seen_;
  int request_count_ = 0;
  std::condition_variable release_;
  bool released_ = false;
  std::vector<std::unique_ptr<ServerThread>> servers_;
};

/// Bytes of a 2x1 RGBA PNG: red, then blue.
std::string TinyPng();

}  // namespace torvo::testing
