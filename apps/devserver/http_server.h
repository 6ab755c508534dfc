#pragma once
// The devserver's HTTP side, on 127.0.0.1 only: the per-channel server-configuration address,
// the put-and-get service, a static resource root, and fault switches for tests. Serves on
// threads of its own; the public operations may be called from any thread.
//
// Addresses:
//   /login/getLoginParams?plat_id=P&ditch_id=D  the --server-config file, "${HTTP}" replaced by
//                                               "http://127.0.0.1:PORT"
//   /putget?action=put&md5=S&cross_uuid=U       PUT body stored under U when S = md5(PutKey+body):
//                                               "0"; a bad signature: "3,bad sign"
//   /putget?action=get&md5=S&cross_uuid=U&status=N  S = md5(GetKey+U+N): "0,ok," + payload, or
//                                               "2" when nothing is stored; bad signature "3,bad sign"
//   /__echo                                     any method: "METHOD PATH", then one line per header
//                                               ("Name: value"), then "body=" + the body text
//   /__fault?prefix=P&status=N&body=T&delay=MS&close=1&truncate=BYTES&stall=1&junk=BYTES&chunked=1
//                                               sets a path prefix's fault; /__fault?prefix=P&clear=1
//                                               or /__fault?clear=1 drops
//   /__hits?prefix=P                            how many requests a fault of prefix P has met
//   any other GET                               a file below --resources
// Every 404 answers why (no such file, a folder, outside the root, no configuration) and is
// written to standard error.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "torvo/core/status.h"

namespace devserver {

/// What the server does with requests below one path prefix.
struct HttpFault {
  int status = 0;          ///< > 0: answer this status with `body` (default "fault N") instead
  std::optional<std::string> body;
  int delay_ms = 0;        ///< > 0: wait this long before answering
  bool close = false;      ///< send the headers, then end the connection without the body
  std::int64_t truncate = -1;  ///< >= 0: send only this many bytes of the body, then end
  bool stall = false;      ///< accept the request and send nothing, until the server stops
  std::int64_t junk = -1;  ///< >= 0: answer 200 with this many junk bytes, their size declared
  bool chunked = false;    ///< with junk: send it chunked, its size undeclared
};

/// Parses "PREFIX:status=503,delay=100,close,truncate=10,stall,junk=N,chunked" (any subset after
/// the colon; no body). Invalid argument, naming the fault, for any other text.
torvo::Status ParseFault(std::string_view text, std::string* prefix, HttpFault* fault);

/// Reads PutKey and GetKey from a package-settings.json (section "config") or from a JSON object
/// holding them at the top. Not found when the file does not read, damaged when it lacks them.
torvo::Status LoadKeys(const std::string& file, std::string* put_key, std::string* get_key);

/// Success when `file` reads as a JSON object; else not found or damaged, the detail naming the
/// file and the fault.
torvo::Status CheckServerConfig(const std::string& file);

struct HttpServerOptions {
  int port = 0;                       ///< 0: a free port, chosen when Start binds
  std::string server_config_file;     ///< empty: the configuration address answers 404
  std::string put_key;
  std::string get_key;
  std::string resources;              ///< empty: no static files
  std::map<std::string, HttpFault> faults;  ///< by path prefix; the longest match applies
};

class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options);
  /// Stops the server if it still runs.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Binds 127.0.0.1 and starts serving. Refused when it cannot bind (a port in use), the
  /// CheckServerConfig failure when the --server-config file is not a readable JSON object.
  torvo::Status Start();
  /// Ends every connection and joins the threads; idempotent.
  void Stop();
  /// The bound port (after Start).
  int port() const;

  void SetFault(const std::string& prefix, const HttpFault& fault);
  /// Drops the fault of one prefix, or every fault for an empty prefix.
  void ClearFault(const std::string& prefix);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
