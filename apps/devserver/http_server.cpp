#include "http_server.h"

#include <httplib.h>
#include <rapidjson/document.h>

#include "torvo/crypto/digest.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace devserver {

namespace {

// The whole text has to be a number: "12x" fails because parsing stops before the end, and so does
// a value too large for 64 bits. Negative numbers pass, so the caller checks the range. On failure
// *out may already have been changed.
bool ParseNumber(std::string_view text, std::int64_t* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Applies one "name=value" (or a bare "close") to the fault.
torvo::Status ApplyFaultItem(std::string_view name, std::string_view value, HttpFault* fault) {
  std::int64_t n = 0;
  // Flags come before the number check, which a bare "close" would fail. An empty value or "1"
  // switches the flag on; another value, such as "close=0", switches it off without an error.
  for (auto [flag, field] : {std::pair{"close", &fault->close}, {"stall", &fault->stall}, {"chunked", &fault->chunked}}) {
    if (name != flag) continue;
    *field = value.empty() || value == "1";
    return torvo::Status::Ok();
  }
  if (!ParseNumber(value, &n) || n < 0)
    return torvo::Status::InvalidArgument("fault " + std::string(name) + ": \"" + std::string(value) + "\" is not a number");
  // A known name with a value out of range falls through to the last branch, so "status=99" is
  // refused there. 0 is valid for truncate and junk, whose "off" is -1.
  if (name == "status" && n >= 100 && n <= 599) fault->status = static_cast<int>(n);
  else if (name == "delay" && n <= 600000) fault->delay_ms = static_cast<int>(n);
  else if (name == "truncate") fault->truncate = n;
  else if (name == "junk") fault->junk = n;
  else
    return torvo::Status::InvalidArgument("fault: unknown or out-of-range switch \"" + std::string(name) + "=" +
                                          std::string(value) + "\"");
  return torvo::Status::Ok();
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Goes on after the inserted text, so a replacement that contains `from` is not expanded again.
// `from` must not be empty, since an empty string is found at every position.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Why a GET below the resource root found nothing, for the 404's body and the server's log.
std::string MissingFileReason(const std::string& resources, const std::string& path) {
  if (resources.empty()) return "no file is served: the server was started without --resources";
  const std::filesystem::path root = std::filesystem::path(resources).lexically_normal();
  // relative_path drops the leading slash; joining an absolute path would discard the root. The
  // ".." parts are resolved in the text alone, without touching the disk.
  const std::filesystem::path file = (root / std::filesystem::path(path).relative_path()).lexically_normal();
  // Compares whole path components, not characters. With root /srv/res, the request /../res2/x
  // becomes /srv/res2/x, which differs at "res2" and so counts as outside.
  const auto [end, unused] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (end != root.end()) return path + " leads outside --resources " + resources;
  if (std::filesystem::is_directory(file)) return file.string() + " is a folder, not a file";
  return "no file " + file.string() + " (below --resources " + resources + ")";
}

}  // namespace

// Checks the raw file, so it must be valid JSON with "${HTTP}" still in place. The parsed document
// is dropped: the login route reads the file afresh for each request, and later edits are served
// without this check.
torvo::Status CheckServerConfig(const std::string& file) {
  auto text = ReadFile(file);
  if (!text) return torvo::Status::NotFound("--server-config: cannot read " + file);
  rapidjson::Document doc;
  doc.Parse(text->data(), text->size());
  if (doc.HasParseError() || !doc.IsObject())
    return torvo::Status::Damaged("--server-config: " + file + " is not a JSON object" +
                                  (doc.HasParseError() ? " (fault at byte " + std::to_string(doc.GetErrorOffset()) + ")" : ""));
  return torvo::Status::Ok();
}

// Splits at the first colon, so a prefix cannot contain one. "/a:status=503,close" gives the
// prefix "/a" and two items. Nothing after the colon is valid too and gives a fault that does
// nothing, which still shields its paths from the fault of a shorter prefix. The outputs are
// written before the items are checked, so they may be half filled on failure.
torvo::Status ParseFault(std::string_view text, std::string* prefix, HttpFault* fault) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || text.front() != '/')
    return torvo::Status::InvalidArgument("fault \"" + std::string(text) +
                                          "\": expected PREFIX:switch[,switch...] with PREFIX starting with /");
  *prefix = std::string(text.substr(0, colon));
  *fault = HttpFault{};
  std::string_view rest = text.substr(colon + 1);
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    // npos + 1 wraps to 0, so without this test the last item would be parsed again forever.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    auto eq = item.find('=');
    std::string_view name = item.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    if (torvo::Status applied = ApplyFaultItem(name, value, fault); !applied.ok()) return applied;
  }
  return torvo::Status::Ok();
}

torvo::Status LoadKeys(const std::string& file, std::string* put_key, std::string* get_key) {
  auto text = ReadFile(file);
  if (!text) return torvo::Status::NotFound("cannot read " + file);
  rapidjson::Document doc;
  doc.Parse(text->data(), text->size());
  if (doc.HasParseError() || !doc.IsObject()) return torvo::Status::Damaged(file + " is not a JSON object");
  // A "config" object takes precedence over the top level, even when it lacks the keys.
  const rapidjson::Value* section = &doc;
  if (doc.HasMember("config") && doc["config"].IsObject()) section = &doc["config"];
  // PutKey is stored before GetKey is looked at, so *put_key may be set although the call fails.
  // The HasMember test has to come first, as operator[] requires the member to exist.
  for (auto [key, out] : {std::pair{"PutKey", put_key}, std::pair{"GetKey", get_key}}) {
    if (!section->HasMember(key) || !(*section)[key].IsString())
      return torvo::Status::Damaged(file + " has no string " + key);
    *out = (*section)[key].GetString();
  }
  return torvo::Status::Ok();
}

struct HttpServer::Impl {
  HttpServerOptions options;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;  // guards faults and store
  std::map<std::string, HttpFault> faults;
  std::map<std::string, std::string> store;
  // Also used under the mutex. Clearing or replacing a fault leaves its count, which goes on if
  // the same prefix is set again.
  std::map<std::string, std::int64_t> hits;  // requests met by each fault prefix
  // Atomic because stalled workers poll it without holding the mutex.
  std::atomic<bool> stopping{false};

  // Picks the longest matching prefix and counts the hit for that one alone. Prefixes are compared
  // as plain text, so "/a" also matches "/ab". The result is a copy, which lets the caller sleep
  // or stall without holding the lock.
  std::optional<HttpFault> FaultFor(const std::string& path, bool count = false) {
    std::lock_guard lock(mutex);
    std::optional<HttpFault> best;
    const std::string* best_prefix = nullptr;
    for (const auto& [prefix, fault] : faults)
      if (path.starts_with(prefix) && (!best || prefix.size() > best_prefix->size())) {
        best = fault;
        best_prefix = &prefix;
      }
    if (count && best_prefix) ++hits[*best_prefix];
    return best;
  }

  void Routes();
  void PutGet(const httplib::Request& req, httplib::Response& res);
  void Control(const httplib::Request& req, httplib::Response& res);
};

void HttpServer::Impl::Routes() {
  // Idle kept-alive connections hold a worker until this runs out, and Stop waits for them.
  server.set_keep_alive_timeout(1);
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // The control addresses stay reachable under a fault on "/"; otherwise that fault could not be
    // cleared over HTTP.
    if (req.path == "/__fault" || req.path == "/__echo" || req.path == "/__hits")
      return httplib::Server::HandlerResponse::Unhandled;
    // Counted here and not in the post-routing lookup, so a request adds one hit. Delay combines
    // with the other switches; of those that replace the answer, stall comes first, then junk,
    // status and close.
    auto fault = FaultFor(req.path, true);
    if (!fault) return httplib::Server::HandlerResponse::Unhandled;
    if (fault->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
    if (fault->stall) {
      // Nothing at all is sent; the worker is held until the server stops.
      while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      res.status = 503;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (fault->junk >= 0) {
      auto total = static_cast<std::size_t>(fault->junk);
      // Captures the total by value, since the library calls it after this handler has returned.
      // For 100000 bytes it writes 65536, then the remaining 34464.
      auto junk = [total](std::size_t offset, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, 'x');
        if (offset >= total) {
          sink.done();
          return true;
        }
        return sink.write(block.data(), std::min(block.size(), total - offset));
      };
      if (fault->chunked) {
        // Counts whole blocks, even when the last write is shorter, and the overshoot ends the
        // stream: for 100000 bytes the calls start at 0, 65536 and 131072, and the third calls
        // done(). It is shared so that copies of the provider advance the same count.
        auto sent = std::make_shared<std::size_t>(0);
        res.set_chunked_content_provider("application/octet-stream", [junk, sent](std::size_t, httplib::DataSink& sink) {
          std::size_t before = *sent;
          *sent += 64 * 1024;
          return junk(before, sink);
        });
      } else {
        res.set_content_provider(total, "application/octet-stream",
                                 [junk](std::size_t offset, std::size_t, httplib::DataSink& sink) { return junk(offset, sink); });
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    // This is the one place that uses the fault's body; without a status it has no effect.
    if (fault->status > 0) {
      res.status = fault->status;
      res.set_content(fault->body.value_or("fault " + std::to_string(fault->status)), "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (fault->close) {
      // Promise a body and end the connection before any of it.
      res.set_content_provider(
          64, "text/plain", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/__fault") return;
    auto fault = FaultFor(req.path);
    // Truncation waits until here because it needs the finished answer. A body no longer than the
    // limit goes out unchanged, as do junk and close answers, which keep res.body empty.
    if (!fault || fault->truncate < 0 || res.body.size() <= static_cast<std::size_t>(fault->truncate)) return;
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    auto keep = static_cast<std::size_t>(fault->truncate);
    std::string type = res.get_header_value("Content-Type");
    // Declares the full size but delivers less: with a 100-byte body and truncate 10, the client
    // is promised 100 bytes, gets 10, and the false return ends the connection. The body moves to
    // shared storage because the provider runs after this handler has returned.
    res.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type,
                             [body, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset < keep) sink.write(body->data() + offset, keep - offset);
                               return false;
                             });
  });

  server.Get("/login/getLoginParams", [this](const httplib::Request& req, httplib::Response& res) {
    auto text = options.server_config_file.empty() ? std::nullopt : ReadFile(options.server_config_file);
    if (!text || !req.has_param("plat_id") || !req.has_param("ditch_id")) {
      res.status = 404;
      res.set_content(text                                 ? "plat_id and ditch_id are required"
                      : options.server_config_file.empty() ? "no server configuration: started without --server-config"
                                                           : "cannot read the server configuration " +
                                                                 options.server_config_file,
                      "text/plain");
      return;
    }
    // Filled in per request, so with port 0 the configuration names the port actually bound.
    res.set_content(ReplaceAll(*text, "${HTTP}", "http://127.0.0.1:" + std::to_string(port)), "application/json");
  });
  server.Put("/putget", [this](const httplib::Request& req, httplib::Response& res) { PutGet(req, res); });
  server.Get("/putget", [this](const httplib::Request& req, httplib::Response& res) { PutGet(req, res); });
  server.Get("/__fault", [this](const httplib::Request& req, httplib::Response& res) { Control(req, res); });
  server.Get("/__hits", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    // Looks up the exact fault prefix, not a path below it; a prefix without hits answers 0.
    auto it = hits.find(req.get_param_value("prefix"));
    res.set_content(std::to_string(it == hits.end() ? 0 : it->second), "text/plain");
  });
  auto echo = [](const httplib::Request& req, httplib::Response& res) {
    std::string out = req.method + " " + req.path + "\n";
    for (const auto& [name, value] : req.headers) out += name + ": " + value + "\n";
    out += "body=" + req.body;
    res.set_content(out, "text/plain");
  };
  server.Get("/__echo", echo);
  server.Post("/__echo", echo);
  server.Put("/__echo", echo);
  if (!options.resources.empty()) server.set_mount_point("/", options.resources);
  // Every 404 says why, in its body and on the server's standard error.
  server.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req,
                                                                      httplib::Response& res) {
    if (res.status != 404) return httplib::Server::HandlerResponse::Unhandled;
    // A route or fault that answered 404 with its own text keeps it. An empty body, as left by a
    // file lookup that found nothing, gets its reason from the path.
    const bool reasoned = !res.body.empty();
    if (!reasoned) res.set_content(MissingFileReason(options.resources, req.path), "text/plain");
    std::fprintf(stderr, "torvo-devserver: 404 %s %s: %s\n", req.method.c_str(), req.path.c_str(), res.body.c_str());
    return reasoned ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
  }));
}

// Protocol results travel in the body with HTTP status 200, even a bad signature; 400 is left for
// an action that is unknown or does not fit the method. A second put under the same cross_uuid
// replaces the first.
void HttpServer::Impl::PutGet(const httplib::Request& req, httplib::Response& res) {
  std::string action = req.get_param_value("action");
  std::string sign = req.get_param_value("md5");
  std::string uuid = req.get_param_value("cross_uuid");
  res.status = 200;
  if (action == "put" && req.method == "PUT") {
    if (sign != torvo::Md5Hex(options.put_key + req.body)) return res.set_content("3,bad sign", "text/plain");
    std::lock_guard lock(mutex);
    store[uuid] = req.body;
    return res.set_content("0", "text/plain");
  }
  if (action == "get" && req.method == "GET") {
    std::string status = req.get_param_value("status");
    // The status parameter counts just as signed text here: for uuid "ab" and status "1" the
    // digest covers GetKey followed by "ab1".
    if (sign != torvo::Md5Hex(options.get_key + uuid + status)) return res.set_content("3,bad sign", "text/plain");
    std::lock_guard lock(mutex);
    auto it = store.find(uuid);
    if (it == store.end()) return res.set_content("2", "text/plain");
    // The payload is appended unescaped and may hold commas itself, so a reader should split at
    // the first two only.
    return res.set_content("0,ok," + it->second, "text/plain");
  }
  res.status = 400;
  res.set_content("unknown action", "text/plain");
}

void HttpServer::Impl::Control(const httplib::Request& req, httplib::Response& res) {
  std::string prefix = req.get_param_value("prefix");
  // The mere presence of "clear" counts, whatever its value, and other switches in the same
  // request are ignored.
  if (req.has_param("clear")) {
    std::lock_guard lock(mutex);
    if (prefix.empty()) faults.clear();
    else faults.erase(prefix);
    return res.set_content("ok", "text/plain");
  }
  if (prefix.empty() || prefix.front() != '/') {
    res.status = 400;
    return res.set_content("prefix must start with /", "text/plain");
  }
  // Starts from a blank fault, so a new request replaces the old one whole: switches it does not
  // repeat are lost. A refused switch returns before the map is touched, and the earlier fault
  // stays in force.
  HttpFault fault;
  if (req.has_param("body")) fault.body = req.get_param_value("body");
  // These names must match those ApplyFaultItem knows; a new switch has to be added in both
  // places.
  for (const char* name : {"status", "delay", "close", "truncate", "stall", "junk", "chunked"}) {
    if (!req.has_param(name)) continue;
    if (torvo::Status applied = ApplyFaultItem(name, req.get_param_value(name), &fault); !applied.ok()) {
      res.status = 400;
      return res.set_content(applied.detail(), "text/plain");
    }
  }
  std::lock_guard lock(mutex);
  faults[prefix] = fault;
  res.set_content("ok", "text/plain");
}

HttpServer::HttpServer(HttpServerOptions options) : impl_(std::make_unique<Impl>()) {
  // Must precede the move, which would leave no faults to copy. From here on impl_->faults is the
  // live set, while the copy in options stays as it was given.
  impl_->faults = options.faults;
  impl_->options = std::move(options);
}

HttpServer::~HttpServer() { Stop(); }

torvo::Status HttpServer::Start() {
  impl_->Routes();
  // Without SO_REUSEPORT: a second server on a port in use must fail, not share its requests.
  impl_->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Configuration and folder are checked before binding, so a refused start leaves no port open.
  if (!impl_->options.server_config_file.empty())
    if (torvo::Status checked = CheckServerConfig(impl_->options.server_config_file); !checked.ok()) return checked;
  if (!impl_->options.resources.empty() && !std::filesystem::is_directory(impl_->options.resources))
    return torvo::Status::InvalidArgument("--resources " + impl_->options.resources + " is not a folder");
  // A failed bind leaves port at 0 for a fixed port and gives a negative value for a free one; the
  // test below covers both.
  if (impl_->options.port == 0) {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  } else if (impl_->server.bind_to_port("127.0.0.1", impl_->options.port)) {
    impl_->port = impl_->options.port;
  }
  if (impl_->port <= 0)
    return torvo::Status::Refused("cannot bind 127.0.0.1:" + std::to_string(impl_->options.port) +
                                  " (is another server on that port?)");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() does nothing until the loop runs, so a stop right after Start would never end it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl_->server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return torvo::Status::Ok();
}

void HttpServer::Stop() {
  // A joinable thread marks a running server, so a second Stop, or one after a failed Start,
  // returns here.
  if (!impl_->thread.joinable()) return;
  // Has to be set before the join: stalled handlers leave their loop on this flag alone, and the
  // listening thread waits for its workers.
  impl_->stopping = true;
  impl_->server.stop();
  impl_->thread.join();
}

int HttpServer::port() const { return impl_->port; }

// Replaces the prefix's fault whole. A request already being delayed keeps the copy it took, but
// truncate is looked up again once its answer is ready.
void HttpServer::SetFault(const std::string& prefix, const HttpFault& fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[prefix] = fault;
}

void HttpServer::ClearFault(const std::string& prefix) {
  std::lock_guard lock(impl_->mutex);
  if (prefix.empty()) impl_->faults.clear();
  else impl_->faults.erase(prefix);
}

}  // namespace devserver
