/*
 * Sends web requests and delivers their answers in two ways. Get, or GetIn followed by GetIn2,
 * stores the result in the object's own text, data, texture or error. OnPut, OnGet and
 * PostWeb_ByteJson instead start a coroutine on the component that TaskHost finds, and report
 * through a callback. Those coroutines hold only a weak pointer while they wait, so the object
 * must be owned by a shared_ptr, and one that is gone or has _isDestroy set gets no callback. The
 * signing keys and the fallback task host live in ShellServices.
 */
#include "launch/post_web_request.h"

#include <set>

#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/launch_links.h"
#include "launch/pass_certificate.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "number_text.h"
#include "torvo/assets/texture.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/io/web_request.h"
#include "torvo/core/strings.h"
#include "torvo/crypto/base64.h"

namespace {
// Kept in ShellServices; TaskHost makes a new component once this handle stops resolving or
// belongs to another world.
struct OwnTaskHost {
  torvo::Handle<torvo::Component> host;
};
// OnPut puts `put` in front of the Base64 payload and OnGet puts `get` in front of the uuid before
// taking the MD5.
struct SigningKeys {
  std::string put;
  std::string get;
};
}  // namespace

std::string& PostWebRequest::PutKey() { return ShellServices::Current().Get<SigningKeys>().put; }
std::string& PostWebRequest::GetKey() { return ShellServices::Current().Get<SigningKeys>().get; }

namespace {

torvo::WebRequestDesc GetDesc(std::string url) {
  torvo::WebRequestDesc desc;
  desc.url = std::move(url);
  return desc;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// (item 1, item 2), (item 3, item 4), ...; an unpaired last item is dropped.
Pairs ReadPairs(std::string_view text) {
  const std::vector<std::string_view> items = torvo::SplitFields(text);
  Pairs pairs;
  // Testing i + 1 also covers an empty list, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) pairs.emplace_back(items[i], items[i + 1]);
  return pairs;
}

// Lets a value carry a comma through the comma-separated sDicSign: "a，b" comes out as "a,b". The
// loop ends because each pass removes one full-width comma and adds none.
std::string FullWidthCommas(std::string value) {
  static constexpr std::string_view kFullWidth = "\xEF\xBC\x8C";  // "，"
  for (std::size_t at; (at = value.find(kFullWidth)) != std::string::npos;) value.replace(at, kFullWidth.size(), ",");
  return value;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Every request made here goes through this function, which is what gives each one the
// PassCertificate handler.
std::shared_ptr<torvo::WebRequest> Send(torvo::WebRequestDesc desc) {
  desc.certificate_handler = PassCertificate::Handler();
  return torvo::WebRequest::Send(std::move(desc));
}

std::string UrlOr(const std::optional<std::string>& s) { return s.value_or(""); }

// evt gets the integer before the first comma, or 1 when the request failed or that text is no
// integer: "0,ok" gives 0, "busy" gives 1.
torvo::Task PutTask(std::weak_ptr<PostWebRequest> weak, std::string url, std::string payload, PostWebRequestEvent evt) {
  torvo::WebRequestDesc desc;
  // Copied rather than moved, because the log lines after the wait still need url.
  desc.url = url;
  desc.method = torvo::WebMethod::kPut;
  desc.body = std::move(payload);
  auto request = Send(std::move(desc));
  co_await request;
  auto self = weak.lock();
  if (!self || self->_isDestroy) co_return;
  int status = 1;
  if (!request->error().empty()) {
    L::LogError("Vak.PostWebRequest.OnAsyncPut.error:" + url + ">" + request->error());
  } else {
    const std::string& answer = request->text();
    status = launch_detail::ParseInt32(std::string_view(answer).substr(0, answer.find(','))).value_or(1);
    if (status != 0)
      L::LogError("Torvo.PostWebRequest.OnAsyncPut:" + url + ">服端bug报" + std::to_string(status) + ",text=" + answer);
  }
  if (evt) evt(status);
}

torvo::Task GetTask(std::weak_ptr<PostWebRequest> weak, std::string url, PostWebRequestWithBytes evt) {
  auto request = Send(GetDesc(url));
  co_await request;
  // The object can be released or marked destroyed during the wait, so it is locked and tested
  // only now.
  auto self = weak.lock();
  if (!self || self->_isDestroy) co_return;
  if (!request->error().empty()) {
    if (evt) evt(1, {});
    co_return;
  }
  std::string_view answer = request->text();
  // The status is the text before the first comma, or the whole answer ("2": nothing stored).
  std::size_t first = answer.find(',');
  auto status = launch_detail::ParseInt32(answer.substr(0, first));
  if (!status) {
    torvo::Log::Error("Torvo.PostWebRequest.OnAsyncGet:" + url + "> status is not an integer: " + std::string(answer));
    co_return;
  }
  std::string_view payload;
  if (first != std::string_view::npos) {
    // The payload starts after the second comma and the field between the two is skipped:
    // "0,x,QUJD" gives status 0 and the bytes of "ABC".
    std::size_t second = answer.find(',', first + 1);
    if (second != std::string_view::npos) payload = answer.substr(second + 1);
  }
  auto bytes = torvo::Base64Decode(payload);
  if (!bytes) {
    torvo::Log::Error("Torvo.PostWebRequest.OnAsyncGet:" + url + "> payload is not Base64");
    co_return;
  }
  if (evt) evt(*status, *bytes);
}

// Keeps the request in Http while it runs. func receives the answer text, or the error text in its
// place when the request failed.
torvo::Task GeneralTask(std::weak_ptr<PostWebRequest> weak, torvo::WebRequestDesc desc, OnPostWebForStr func) {
  auto self = weak.lock();
  if (!self) co_return;
  self->Http = Send(std::move(desc));
  auto request = self->Http;
  // Without this the coroutine would keep the object alive for as long as the request takes.
  self.reset();
  co_await request;
  std::string result = request->error().empty() ? request->text() : request->error();
  self = weak.lock();
  if (!self) co_return;
  // A later call may have put its own request into Http during the wait; that one must stay.
  if (self->Http == request) self->Http.reset();
  if (func && !self->_isDestroy) func(result);
}

// The weak pointer is already expired when no shared_ptr owns the object; callers test for that
// and start nothing.
std::weak_ptr<PostWebRequest> WeakSelf(PostWebRequest& self, const char* operation) {
  std::weak_ptr<PostWebRequest> weak = self.weak_from_this();
  if (weak.expired())
    torvo::Log::Error(std::string("PostWebRequest.") + operation + ": the object must be held by a shared_ptr");
  return weak;
}

}  // namespace

torvo::Task PostWebRequest::Get(std::string sP, int iT) {
  // Holds the object for the task's life when it is shared.
  auto keep = weak_from_this().lock();
  auto request = GetIn(sP, iT);
  co_await request;
  GetIn2();
}

// Step one of a stored-result request: drops the old results, remembers the result kind iT for
// GetIn2 and returns the request for the caller to wait on.
std::shared_ptr<torvo::WebRequest> PostWebRequest::GetIn(const std::string& sP, int iT) {
  OnDestroy();
  _iT = iT;
  torvo::WebRequestDesc desc = GetDesc(sP);
  desc.max_body_bytes = MaxBytes;
  Http = Send(std::move(desc));
  return Http;
}

// Step two, to be called once the request from GetIn has finished. _iT chooses the result: 2 a
// texture, 1 raw bytes, anything else text. It releases Http at the end, so a second call in a row
// sets the "no request" error.
void PostWebRequest::GetIn2() {
  if (!Http) {
    error = "PostWebRequest.GetIn2: no request";
    return;
  }
  if (Http->error().empty()) {
    error.reset();
    if (_iT == 2) {
      texture = Http->texture();
      if (!texture) error = "PostWebRequest: " + Http->url() + " is not an image";
    } else if (_iT == 1) {
      // Copied into data because Http is released below.
      auto b = Http->bytes();
      data = std::vector<std::uint8_t>(b.begin(), b.end());
    } else {
      text = Http->text();
    }
  } else {
    error = Http->error();
  }
  Http.reset();
}

// Besides dropping the results, this sets _isDestroy: from then on OnPut, OnGet, OnPhotoInspect
// and PostWeb_ByteJson return at once, and waiting tasks skip their callbacks. A running request
// is not cancelled, and error keeps its value.
void PostWebRequest::OnDestroy() {
  _isDestroy = true;
  data.reset();
  text.reset();
  texture.reset();
}

void PostWebRequest::OnPut(const std::vector<std::uint8_t>& bytes, const std::string& uuid, PostWebRequestEvent evt) {
  if (_isDestroy) return;
  auto weak = WeakSelf(*this, "OnPut");
  if (weak.expired()) return;
  std::string payload = torvo::Base64Encode(bytes);
  // The hash covers the Base64 text, not the raw bytes, and must be taken before payload is moved
  // into the task.
  std::string sign = ServerConfig::GetMD5HashFromString(PutKey() + payload);
  // The query is appended directly, so the configured address has to end with its own separator.
  std::string url = UrlOr(ServerConfig::PostWebRequestURL()) + "action=put&md5=" + sign + "&cross_uuid=" + uuid;
  TaskHost().StartTask(PutTask(std::move(weak), std::move(url), std::move(payload), std::move(evt)));
}

void PostWebRequest::OnGet(const std::string& uuid, PostWebRequestWithBytes evt) {
  if (_isDestroy) return;
  auto weak = WeakSelf(*this, "OnGet");
  if (weak.expired()) return;
  // The trailing "0" is the same value the address sends as status; the two have to change
  // together.
  std::string sign = ServerConfig::GetMD5HashFromString(GetKey() + uuid + "0");
  std::string url =
      UrlOr(ServerConfig::PostWebRequestURL()) + "action=get&md5=" + sign + "&cross_uuid=" + uuid + "&status=" + "0";
  TaskHost().StartTask(GetTask(std::move(weak), std::move(url), std::move(evt)));
}

void PostWebRequest::OnPhotoInspect(const std::vector<std::uint8_t>&, const std::string&, PostWebPhotoInspectEvent evt) {
  if (_isDestroy) return;
  if (evt) evt(0);
}

void PostWebRequest::PostWebForStr(const std::string& sUrl, const std::string& sPostJson, const std::string& sDicSign,
                                   OnPostWebForStr func) {
  std::optional<std::vector<std::uint8_t>> body;
  // An empty sPostJson becomes no body at all, which makes PostWeb_ByteJson read sDicSign as form
  // fields instead of headers.
  if (!sPostJson.empty()) body.emplace(sPostJson.begin(), sPostJson.end());
  PostWeb_ByteJson(sUrl, std::move(body), sDicSign, std::move(func));
}

// sDicSign and the body together choose the request. An empty sDicSign means GET, and a given body
// is then ignored. With a body, the pairs become headers of a POST; without one they become its
// form fields.
void PostWebRequest::PostWeb_ByteJson(const std::string& sUrl, std::optional<std::vector<std::uint8_t>> bytesPost,
                                      const std::string& sDicSign, OnPostWebForStr func) {
  if (_isDestroy) return;
  auto weak = WeakSelf(*this, "PostWeb_ByteJson");
  if (weak.expired()) return;
  torvo::WebRequestDesc desc;
  desc.url = sUrl;
  if (sDicSign.empty()) {
    desc.method = torvo::WebMethod::kGet;
  } else if (bytesPost) {
    desc.method = torvo::WebMethod::kPost;
    desc.body.assign(bytesPost->begin(), bytesPost->end());
    for (auto& [name, value] : ReadPairs(sDicSign)) {
      std::string v = FullWidthCommas(value);
      if (HasLineBreak(name) || HasLineBreak(v)) {
        L::LogError("Torvo.PostWebRequest.PostWeb_ByteJson:" + sUrl + ">a header holds a line break: " + name);
        return;
      }
      desc.headers.emplace_back(name, std::move(v));
    }
  } else if (sDicSign.starts_with("form,")) {
    desc.method = torvo::WebMethod::kPost;
    // Skips the five characters of "form,". This form keeps values as written and allows repeated
    // names: "form,a,1,a,2" sends both fields, while "a,1,a,2" is refused below.
    desc.form = ReadPairs(std::string_view(sDicSign).substr(5));
  } else {
    desc.method = torvo::WebMethod::kPost;
    std::set<std::string> names;
    for (auto& [name, value] : ReadPairs(sDicSign)) {
      if (!names.insert(name).second) {
        L::LogError("Torvo.PostWebRequest.PostWeb_ByteJson:" + sUrl + ">the field " + name + " is given twice");
        return;
      }
      desc.form.emplace_back(name, FullWidthCommas(value));
    }
  }
  TaskHost().StartTask(GeneralTask(std::move(weak), std::move(desc), std::move(func)));
}

// Coroutines need a live component to run on. The first active one on "SDKManager" is preferred,
// and the bridge is started once if none is found. The search is repeated on each call, so a
// replaced component is picked up.
torvo::Component& PostWebRequest::TaskHost() {
  torvo::World& world = torvo::World::Current();
  auto find = [&world]() -> torvo::Component* {
    auto object = world.FindObject("SDKManager");
    if (!object) return nullptr;
    for (const auto& c : object->components())
      if (c->is_active_and_enabled()) return c.get();
    return nullptr;
  };
  if (auto* c = find()) return *c;
  ShellServices& services = ShellServices::Current();
  services.Get<LaunchLinks>().StartSdkBridge();
  if (auto* c = find()) return *c;
  // Without a bridge (tools, tests of this layer alone) the tasks get a kept object of their own.
  torvo::Handle<torvo::Component>& own = services.Get<OwnTaskHost>().host;
  auto host = own.Get();
  // The handle outlives a world change, so a host that still resolves is also checked against the
  // current world.
  if (!host || &host->world() != &world) {
    auto object = world.CreateObject("PostWebRequest");
    world.KeepAcrossLoads(*object);
    host = object->AddComponent<torvo::Component>();
    own = host;
  }
  return *host;
}
