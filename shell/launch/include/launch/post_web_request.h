#pragma once
// The one wrapper around the engine's web requests: plain fetches (text, bytes, texture), the
// signed put and get of the put-and-get service, and a general GET or POST answered as text.
//
// Hold objects in a std::shared_ptr (std::make_shared<PostWebRequest>()): the callback
// operations keep only a weak reference, so a request still running when the object goes away
// delivers no callback. Their staged tasks run on the SDK bridge's component (the scene object
// "SDKManager"). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/core/task.h"

namespace torvo {
class Component;
class Texture2D;
class WebRequest;
}  // namespace torvo

/// int status: 0 success, 1 transport failure or unreadable answer, else the server's status.
using PostWebRequestEvent = std::function<void(int status)>;
/// int status and the decoded payload (empty on failure).
using PostWebRequestWithBytes = std::function<void(int status, const std::vector<std::uint8_t>& bytes)>;
using PostWebPhotoInspectEvent = std::function<void(int result)>;
/// The answer text, or the error text when the request failed.
using OnPostWebForStr = std::function<void(const std::string& sEnd)>;

class PostWebRequest : public std::enable_shared_from_this<PostWebRequest> {
 public:
  /// Signing keys shared with the put-and-get service (package "PutKey", "GetKey"); entries of
  /// the shell's state, valid until it is released.
  static std::string& PutKey();
  static std::string& GetKey();

  /// Closed: callback operations do nothing and running ones deliver nothing.
  bool _isDestroy = false;
  /// Results of the last plain fetch, by mode; `error` is set instead on failure.
  std::optional<std::vector<std::uint8_t>> data;
  std::optional<std::string> text;
  std::shared_ptr<torvo::Texture2D> texture;
  std::optional<std::string> error;
  /// The plain fetch or general request in flight.
  std::shared_ptr<torvo::WebRequest> Http;
  /// Mode of the current plain fetch: 0 text, 1 bytes, 2 texture; other values act as 0.
  int _iT = 0;
  /// The largest answer a plain fetch accepts, in bytes; a larger one fails it. -1: no limit.
  std::int64_t MaxBytes = -1;

  PostWebRequest() = default;

  /// Staged: GetIn, wait, GetIn2. Run it on a component: component.StartTask(http->Get(...)).
  torvo::Task Get(std::string sP, int iT);
  /// Closes the object (OnDestroy), then starts a GET of `sP`; returns the request in flight.
  std::shared_ptr<torvo::WebRequest> GetIn(const std::string& sP, int iT);
  /// Collects the finished request into text, data, texture or error, and releases it.
  void GetIn2();
  /// Closes the object and drops the stored results.
  void OnDestroy();

  /// Signed upload of Base64(bytes) under `uuid`; `evt` gets the status.
  void OnPut(const std::vector<std::uint8_t>& bytes, const std::string& uuid, PostWebRequestEvent evt);
  /// Signed download of the payload stored under `uuid`.
  void OnGet(const std::string& uuid, PostWebRequestWithBytes evt);
  /// No inspection: `evt` gets 0 at once on an open object.
  void OnPhotoInspect(const std::vector<std::uint8_t>& bytes, const std::string& inspect, PostWebPhotoInspectEvent evt);
  /// The general request with the UTF-8 of `sPostJson` as body (none when empty).
  void PostWebForStr(const std::string& sUrl, const std::string& sPostJson, const std::string& sDicSign,
                     OnPostWebForStr func);
  /// The general request: GET without `sDicSign`; else POST with headers (body present), an
  /// encoded form ("form," prefix) or fields. A header with CR or LF, or a field name given twice
  /// (fields variant), ends it with an error line and no callback.
  void PostWeb_ByteJson(const std::string& sUrl, std::optional<std::vector<std::uint8_t>> bytesPost,
                        const std::string& sDicSign, OnPostWebForStr func);

  /// The component the callback operations run their tasks on: the SDK bridge's (started
  /// through LaunchLinks when missing), else a kept object of its own.
  static torvo::Component& TaskHost();
};
