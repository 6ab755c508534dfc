/*
 * Fetches one file from the built-in folder, the persistent folder or the resource server and
 * hands the result to the waiting callbacks. Load queues the callback and starts one coroutine on
 * the hot-update manager, chosen by the requested source; the persistent route passes on to the
 * built-in one when the file is absent. A route leaves its bytes in _bytes, where nullopt means
 * failure, and OnCompletes turns that into Complete or Error. The coroutines read the public
 * options (PathMj, _version, MaxBytes, StreamTo), so these are set before Load.
 */
#include "hotfix/hot_fix_down_loader.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "hotfix/hot_fix_manager.h"
#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/pass_certificate.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"
#include "torvo/core/strings.h"
#include "torvo/crypto/digest.h"
#include "torvo/crypto/md5_stream.h"
#include "torvo/io/web_request.h"

namespace {

// Tells a checksum from other version texts: "57" or "57.sig" only extends the address, while 32
// hex digits also make HttpWebReques compare the body with it.
bool IsMd5Text(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// High half of each byte first, so 0xAF becomes "af"; the result is lower case.
std::string HexOf(const unsigned char* digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// The MD5 of a file read in pieces, so a large download is never in memory whole; empty when it
// cannot be read.
std::string Md5OfFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
  std::vector<char> buffer(1 << 16);
  // A read of 0 is the end of the file. An interrupted read (EINTR) is tried again; other errors
  // clear `ok`, which ends the loop and gives the empty result.
  for (ssize_t n; ok && (n = ::read(fd, buffer.data(), buffer.size())) != 0;) {
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    ok = EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  return ok ? HexOf(digest, length) : std::string();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && torvo::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// An empty body is still a success here: only an error or absent data gives nullopt.
std::optional<std::string> BytesOf(const PostWebRequest& http) {
  if (http.error || !http.data) return std::nullopt;
  return std::string(http.data->begin(), http.data->end());
}

}  // namespace

std::shared_ptr<HotFixDownLoader> HotFixDownLoader::Create(std::string path) {
  return std::make_shared<HotFixDownLoader>(std::move(path));
}

HotFixDownLoader::HotFixDownLoader(std::string path)
    : _hotFixManager(HotFixManager::GetInstance()), _path(std::move(path)) {}

void HotFixDownLoader::Load(HotFixPathStatus hotFixPathStatus, HotFixDownLoaderEvent complete) {
  if (_state == HotFixDLState::Running) {
    _completes.push_back(std::move(complete));
    return;
  }
  if (_state != HotFixDLState::None) return;
  // Queued before the task starts, because LocalReques can reach OnCompletes without suspending
  // once.
  _completes.push_back(std::move(complete));
  _state = HotFixDLState::Running;
  auto manager = _hotFixManager.Get();
  if (!manager) {
    torvo::Log::Error("HotFixDownLoader: no hot-update manager to run the fetch of " + _path);
    return;
  }
  switch (hotFixPathStatus) {
    case HotFixPathStatus::InSideReques: manager->StartTask(InSideReques()); break;
    case HotFixPathStatus::LocalReques: manager->StartTask(LocalReques()); break;
    case HotFixPathStatus::HttpWebReques: manager->StartTask(HttpWebReques()); break;
  }
}

torvo::Task HotFixDownLoader::InSideReques() {
  // Keeps the loader alive across the co_await: the manager's methods drop their own pointer soon
  // after Load returns.
  auto self = shared_from_this();
  // Only the built-in folder uses the alternate name; LocalReques has by then looked for the
  // original one.
  if (PathMj) _path = *PathMj;
  auto http = std::make_shared<PostWebRequest>();
  co_await http->Get(AssetDataPath::StreamingAssetsPath() + _path, 1);
  _bytes = BytesOf(*http);
  OnCompletes();
}

torvo::Task HotFixDownLoader::LocalReques() {
  auto self = shared_from_this();
  auto manager = _hotFixManager.Get();
  std::string file = manager ? manager->world().application().persistent_data_path() + "/" + _path : _path;
  // Presence alone decides the route: a file that exists but cannot be read is reported as Error,
  // without trying the built-in copy.
  if (torvo::files::IsFile(file)) {
    auto bytes = torvo::files::ReadAll(file);
    if (bytes) _bytes = std::string(bytes->begin(), bytes->end());
    OnCompletes();
    co_return;
  }
  if (manager) manager->StartTask(InSideReques());
}

torvo::Task HotFixDownLoader::HttpWebReques() {
  auto self = shared_from_this();
  const std::string root = ServerConfig::Resource().value_or("");
  std::string address = root + "/" + _path;
  // With _path "abc" and _version "57" the request goes to root/abc_57.
  if (_version && !_version->empty()) address += "_" + *_version;
  auto manager = _hotFixManager.Get();
  auto report = [&](const std::string& error) {
    const std::string line = "HttpWebReques:" + address + ">" + error;
    if (manager) {
      manager->LogRepeated(line);
    } else {
      torvo::Log::Info(line);
    }
  };
  // The server configuration names the resource root: anything but the network (a bare path,
  // file://) would make the client install files from its own disk.
  if (!StartsWithNoCase(root, "http://") && !StartsWithNoCase(root, "https://")) {
    report("the resource address is not http or https");
    co_await torvo::NextFrame{};  // a later frame, like any other answer
    OnCompletes();
    co_return;
  }
  torvo::WebRequestDesc desc;
  desc.url = address;
  desc.certificate_handler = PassCertificate::Handler();
  desc.stall_timeout_seconds = manager ? manager->StallSeconds : 30.0;
  desc.max_body_bytes = MaxBytes;
  desc.body_file = StreamTo;
  // A large file is checksummed on the digest thread while its bytes arrive, so the frame that
  // sees it complete does not hash it whole.
  std::shared_ptr<torvo::Md5Stream> md5;
  // MaxBytes stands in for the file's size, which is not known before the answer arrives.
  if (manager && _version && IsMd5Text(*_version) && MaxBytes >= manager->HashAsArrivingBytes) {
    md5 = manager->Digests().NewMd5();
    desc.on_body_start = [md5] { md5->Restart(); };
    desc.on_body_piece = [md5](std::string_view piece) { md5->Feed(piece); };
  }
  auto request = torvo::WebRequest::Send(std::move(desc));
  co_await request;
  if (request->ok()) {
    _bytes = request->TakeBody();
    // For a streamed body the content is in StreamTo, and _bytes then serves as the mark of
    // success.
    _streamed = !StreamTo.empty();
  } else {
    report(request->error());
  }
  // A resource file is asked for by its checksum: bytes that do not match it (a truncated or
  // altered download) must never be saved as good.
  std::string got;
  if (_bytes && _version && IsMd5Text(*_version)) {
    if (md5) got = md5->FinishHex();
    // Hashes the finished result when no digest was computed on arrival or it came back empty.
    if (got.empty()) got = _streamed ? Md5OfFile(StreamTo) : torvo::Md5Hex(*_bytes);
  }
  if (!got.empty() && !torvo::EqualsIgnoringAsciiCase(got, *_version)) {
    torvo::Log::Error("HttpWebReques.md5:" + address);
    // Clearing _bytes makes OnCompletes report Error, and a streamed file is deleted so that the
    // rejected bytes do not stay on disk.
    _bytes.reset();
    if (_streamed) torvo::files::Delete(StreamTo);
    _streamed = false;
  }
  OnCompletes();
}

void HotFixDownLoader::OnCompletes() {
  // The list is detached first, so a callback that touches _completes cannot disturb this loop.
  // The bytes are lent for the call; a receiver that needs them longer copies them.
  auto waiting = std::move(_completes);
  _completes.clear();
  for (auto& complete : waiting) {
    if (!complete) continue;
    if (_bytes) {
      complete(HotFixEvent::Complete, &*_bytes);
    } else {
      complete(HotFixEvent::Error, nullptr);
    }
  }
}
