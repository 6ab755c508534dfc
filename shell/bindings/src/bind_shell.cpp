// The scripts reach the shell through these bindings; names are the classes' own.
#include "bindings/bind_shell.h"

#include <stdexcept>

#include "bind_bundles.h"
#include "bind_nav.h"
#include "bindings/bind_engine.h"
#include "bind_gameplay.h"
#include "bind_script_utils.h"
#include "bundles/ab_dl_manager.h"
#include "bundles/bundle_cipher.h"
#include "hotfix/hot_fix_manager.h"
#include "hotfix/hot_fix_window.h"
#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/pass_certificate.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "luahost/frame_manager.h"
#include "luahost/game_utils.h"
#include "luahost/total_manager.h"
#include "net/client_socket.h"
#include "net/proto_msg.h"
#include "platform/sdk_manager.h"
#include "platform/voice_chat_manager.h"
#include "torvo/assets/audio_clip.h"
#include "bindings/bind_posteffects.h"
#include "bindings/bind_environment.h"
#include "bindings/bind_effects.h"
#include "bindings/bind_characters.h"
#include "bindings/bind_quality.h"
#include "bindings/bind_ui.h"
#include "torvo/assets/texture.h"
#include "torvo/core/component.h"
#include "torvo/io/web_request.h"

using torvo::lua::ClassBinder;

namespace {

// Registers the host side: the lifetime managers, frame timers, audio clips and the general
// helpers. Members bound as plain pointers take their script arguments from the C++ signature, so
// changing a parameter there changes what scripts must pass. Lambdas stand in where a type has to
// be converted, a nil handled or an instance fetched.
void BindLuaHost(torvo::lua::State& s) {
  // ScriptEnv, LuaCommand and Initialization are bound with a getter and no setter. Each getter
  // runs when the script reads the property, so a script that read one before OnLuaInitialization
  // has to read it again to see a later value.
  ClassBinder<TotalManager>(s, "TotalManager")
      .Base<torvo::Component>()
      .StaticFunction("GetInstance", &TotalManager::GetInstance)
      .Function("OnLuaInitialization", &TotalManager::OnLuaInitialization)
      .Function("AddNotificationMessage", &TotalManager::AddNotificationMessage)
      .Function("NotificationMessage", &TotalManager::NotificationMessage)
      .Function("OnNotificationMessage", &TotalManager::OnNotificationMessage)
      .Function("OnCleanNotification", &TotalManager::OnCleanNotification)
      .Property("ScriptEnv", [](TotalManager& t) { return t.ScriptEnv(); })
      .Property("LuaCommand", [](TotalManager& t) { return t.LuaCommand(); })
      .Property("Initialization", [](TotalManager& t) { return t.Initialization(); });

  // GetInstance gives a reference in C++, and the lambda returns its address so that the script
  // works on the one live manager instead of a copy. AddTimer and RemoveTimer take the same shared
  // handle, so a script that wants to take a tick out again has to keep the FrameTick it passed
  // in.
  ClassBinder<FrameManager>(s, "FrameManager")
      .StaticFunction("GetInstance", [] { return &FrameManager::GetInstance(); })
      .Function("Update", &FrameManager::Update)
      .Function("AddTimer", [](FrameManager& m, std::shared_ptr<FrameTick> frames) { m.AddTimer(std::move(frames)); })
      .Function("RemoveTimer", [](FrameManager& m, std::shared_ptr<FrameTick> frames) { m.RemoveTimer(frames); })
      .Function("Dispose", &FrameManager::Dispose);
  // Scripts make a tick from a frame number and a function, and the constructor goes through
  // FrameTick::Create, so the script holds the kind of shared handle that FrameManager's AddTimer
  // and RemoveTimer expect. The function is moved along, which spares a copy of the Lua closure's
  // wrapper.
  ClassBinder<FrameTick>(s, "FrameTick")
      .Constructor([](int frame, std::function<void()> fn) { return FrameTick::Create(frame, std::move(fn)); })
      .Function("Update", &FrameTick::Update)
      .Function("Destroy", &FrameTick::Destroy)
      .Property("IsDestroy", &FrameTick::IsDestroy);

  // The clips of the audio helpers are engine assets; the scripts hand them to the engine's audio.
  ClassBinder<torvo::AudioClip>(s, "Torvo.AudioClip")
      .Base<torvo::Object>()
      .Property("samples", &torvo::AudioClip::samples)
      .Property("channels", &torvo::AudioClip::channels)
      .Property("frequency", &torvo::AudioClip::frequency)
      .Property("length", &torvo::AudioClip::length_seconds);

  // Everything here is static, so scripts call it on the class and no instance exists on their
  // side. Binary data crosses in both directions as Lua strings, which carry their length and may
  // therefore hold zero bytes.
  ClassBinder<GameUtils>(s, "GameUtils")
      .StaticFunction("ReadAllBytesByBundle", &GameUtils::ReadAllBytesByBundle)
      .StaticFunction("GetWWWFullPathByMd5", &GameUtils::GetWWWFullPathByMd5)
      // Deciphered straight into Lua's own string buffer: a script bundle of many megabytes is
      // not copied into C++ first, and no C++ string is made only to be copied again.
      .StaticFunction("ABDecryption",
                      [](lua_State* L, std::string_view bt, bool isMaJia) {
                        // The output size must be known before the buffer is opened, since the
                        // room is reserved in one go. It depends on isMaJia as well as on the
                        // input length, so this call and DecipherInto must be given the same flag,
                        // or the reserved room and the written bytes would disagree.
                        const std::size_t n = BundleCipher::DecipheredSize(bt.size(), isMaJia);
                        luaL_Buffer buffer;
                        // luaL_buffinitsize returns the address of n writable bytes, and the
                        // decipher step fills them in place. It has to write exactly n bytes:
                        // fewer would leave undefined bytes in the result, more would run past the
                        // reserved room. The input is a view of the script's own string, so it
                        // must not be kept after the call.
                        BundleCipher::DecipherInto(bt, isMaJia, luaL_buffinitsize(L, &buffer, n));
                        // Closes the buffer and leaves the finished string on top of the stack.
                        // The length is passed explicitly, so zero bytes inside the bundle do not
                        // shorten it.
                        luaL_pushresultsize(&buffer, n);
                        // The reference is taken while the string is still at index -1. Popping
                        // first would leave nothing at that index to refer to, and the string
                        // could be collected.
                        torvo::lua::Ref text = torvo::lua::Ref::FromStack(L, -1);
                        // Brings the stack back to the height it had before the buffer was opened;
                        // the string stays alive through the reference, which is what the binder
                        // hands back to the script.
                        lua_pop(L, 1);
                        return text;
                      })
      .StaticFunction("AbKey", [](std::string bt) { return GameUtils::AbKey(bt); })
      .StaticFunction("UnLoadABBytes", &GameUtils::UnLoadABBytes)
      .StaticFunction("GetBase64", &GameUtils::GetBase64)
      .StaticFunction("GetBase64_Byte", &GameUtils::GetBase64_Byte)
      .StaticFunction("GetStrX2", &GameUtils::GetStrX2)
      .StaticFunction("GetStrByte", &GameUtils::GetStrByte)
      .StaticFunction("GetSHA256", &GameUtils::GetSHA256)
      .StaticFunction("GetHMACSHA256", &GameUtils::GetHMACSHA256)
      .StaticFunction("AuthCode", &GameUtils::AuthCode)
      .StaticFunction("GetClip", &GameUtils::GetClip)
      .StaticFunction("GetClipFloats",
                      [](std::shared_ptr<torvo::AudioClip> clip, int start, int end) {
                        // A script can pass nil, which arrives as an empty pointer. The helper
                        // takes the clip by reference, so the call has to stop here, before the
                        // dereference on the next line.
                        if (!clip) throw std::invalid_argument("GetClipFloats: no clip");
                        return GameUtils::GetClipFloats(*clip, start, end);
                      })
      .StaticFunction("GetClipByte", &GameUtils::GetClipByte)
      .StaticFunction("GetFloatByByte", &GameUtils::GetFloatByByte)
      .StaticFunction("GetWav", &GameUtils::GetWav)
      .StaticFunction("IsNull", &GameUtils::IsNull)
      .StaticFunction("GetJson", [](const std::string& key, std::optional<std::string> json) {
        // A nil json becomes nullopt, while an empty string stays a present value, so the helper
        // can tell the two apart. The view borrows from the json parameter of this lambda and is
        // valid until the call returns, so it must not be stored.
        return GameUtils::GetJson(key, json ? std::optional<std::string_view>(*json) : std::nullopt);
      })
      .StaticFunction("OpenURL", &GameUtils::OpenURL)
      .StaticProperty("HaveBundle", [] { return GameUtils::HaveBundle(); });
}

// Registers logging, the launch settings, the web fetches and the server configuration. The
// StaticField entries bind the address of the C++ variable itself, so scripts and C++ work on the
// same value, whereas the StaticProperty entries compute theirs on each read.
void BindLaunch(torvo::lua::State& s) {
  // Log and LogError go through lambdas that fix the argument as one string. Language is
  // registered twice under one name, for an id alone and for an id with a list of strings; the two
  // lambdas also select which C++ overload is meant, which a bare member pointer could not do
  // without a cast.
  ClassBinder<L>(s, "L")
      .StaticFunction("Log", [](const std::string& text) { L::Log(text); })
      .StaticFunction("LogError", [](const std::string& text) { L::LogError(text); })
      .StaticFunction("Language", [](int id) { return L::Language(id); })
      .StaticFunction("Language", [](int id, std::vector<std::string> par) { return L::Language(id, par); });
  // The numbers are written by hand and must stay equal to those of the C++ enumeration, because
  // the OS property of AssetDataPath casts its value to int. A 2 read from that property means IOS
  // here; renumbering one side alone would send scripts down the wrong platform branch.
  torvo::lua::BindEnum(s, "OperatingSystem", {{"Editor", 0}, {"ANDROID", 1}, {"IOS", 2}, {"WINDOWS", 3}});
  // The paths, picture names and switches are bound as shared variables, so a value changed during
  // start-up is seen by the next script read. A script that copies one into a local keeps the old
  // value. OS differs: it is a function in C++, called anew on each read and returned as a plain
  // integer to compare with the OperatingSystem values.
  ClassBinder<AssetDataPath>(s, "AssetDataPath")
      .StaticFunction("GetInstance", [] { return &AssetDataPath::GetInstance(); })
      .StaticField("ChannelStatus", &AssetDataPath::ChannelStatus)
      .StaticField("ClientVersion", &AssetDataPath::ClientVersion)
      .StaticField("ResVersion", &AssetDataPath::ResVersion)
      .StaticField("Flags", &AssetDataPath::Flags)
      .StaticField("IsHotFix", &AssetDataPath::IsHotFix)
      .StaticField("IsScriptBundle", &AssetDataPath::IsScriptBundle)
      .StaticField("IsHotfixNow", &AssetDataPath::IsHotfixNow)
      .StaticField("isUserAgreement", &AssetDataPath::isUserAgreement)
      .StaticField("IsLog", &AssetDataPath::IsLog)
      .StaticField("IsGM", &AssetDataPath::IsGM)
      .StaticField("IsFps", &AssetDataPath::IsFps)
      .StaticField("IsAssetBundle", &AssetDataPath::IsAssetBundle)
      .StaticField("HotFixPlayAndDown", &AssetDataPath::HotFixPlayAndDown)
      .StaticField("KeyMaJia", &AssetDataPath::KeyMaJia)
      .StaticField("SdkDir", &AssetDataPath::SdkDir)
      .StaticField("SandPath", &AssetDataPath::SandPath)
      .StaticField("StreamingAssetsPath", &AssetDataPath::StreamingAssetsPath)
      .StaticField("PersistentDataPath", &AssetDataPath::PersistentDataPath)
      .StaticField("LoadingPng", &AssetDataPath::LoadingPng)
      .StaticField("HotFixLogoPng", &AssetDataPath::HotFixLogoPng)
      .StaticField("AppConfigFile", &AssetDataPath::AppConfigFile)
      .StaticField("LoginLogoPng", &AssetDataPath::LoginLogoPng)
      .StaticField("LoginBgPng", &AssetDataPath::LoginBgPng)
      .StaticField("LoginVideoMp4", &AssetDataPath::LoginVideoMp4)
      .StaticField("VakVer", &AssetDataPath::VakVer)
      .StaticProperty("OS", [] { return static_cast<int>(AssetDataPath::OS()); });
  // What a plain fetch hands the scripts: the request in flight and a fetched picture.
  ClassBinder<torvo::WebRequest>(s, "Torvo.WebRequest")
      .Base<torvo::Object>()
      .Property("url", [](torvo::WebRequest& r) { return r.url(); })
      .Property("isDone", [](torvo::WebRequest& r) { return r.done(); })
      .Property("error", [](torvo::WebRequest& r) { return r.error(); })
      .Property("responseCode", [](torvo::WebRequest& r) { return static_cast<lua_Integer>(r.status_code()); })
      .Property("downloadProgress", [](torvo::WebRequest& r) { return r.download_progress(); });
  // Width, height and GetPixel are read through lambdas on the live texture, so they describe it
  // as it is at the time of the call. Its base is torvo::Asset, unlike the request above, which
  // derives from torvo::Object directly.
  ClassBinder<torvo::Texture2D>(s, "Torvo.Texture2D")
      .Base<torvo::Asset>()
      .Property("width", [](torvo::Texture2D& t) { return t.width(); })
      .Property("height", [](torvo::Texture2D& t) { return t.height(); })
      .Function("GetPixel", [](torvo::Texture2D& t, int x, int y) { return t.GetPixel(x, y); })
      .Function("EncodeToPNG", [](torvo::Texture2D& t) {
        // The encoded picture is held in a local so that both iterators below come from the same
        // container; calling EncodeToPNG twice would pair the begin of one result with the end of
        // another.
        const auto png = t.EncodeToPNG();
        // Built from a range and not from a character pointer, because PNG data contains zero
        // bytes, and a C-style string would end at the first of them.
        return std::string(png.begin(), png.end());
      });
  // The certificate check every request carries; a record of a certificate can be made to ask it.
  ClassBinder<torvo::CertificateInfo>(s, "Torvo.CertificateInfo")
      .Constructor([] { return torvo::CertificateInfo{}; })
      .Field("url", &torvo::CertificateInfo::url)
      .Field("subject", &torvo::CertificateInfo::subject)
      .Field("issuer", &torvo::CertificateInfo::issuer)
      .Field("verified", &torvo::CertificateInfo::verified);
  ClassBinder<PassCertificate>(s, "PassCertificate")
      .Constructor([] { return std::make_shared<PassCertificate>(); })
      .Function("ValidateCertificate", &PassCertificate::ValidateCertificate);
  // The plain fetch and the put-and-get service; bytes travel as Lua strings. A script starts a
  // fetch with Get (its task runs on the SDK bridge's component) and reads text, data, texture or
  // error once Http is nil again; or it polls the request of GetIn itself and collects with GetIn2.
  ClassBinder<PostWebRequest>(s, "PostWebRequest")
      .Constructor([] { return std::make_shared<PostWebRequest>(); })
      .Function("Get", [](PostWebRequest& r, const std::string& sP, int iT) {
        // The task is handed to the component that TaskHost returns, and nothing goes back to the
        // script. A script must therefore not expect a result on the line after Get; it has to
        // wait and then read the properties of this object.
        PostWebRequest::TaskHost().StartTask(r.Get(sP, iT));
      })
      .Function("GetIn", &PostWebRequest::GetIn)
      .Function("GetIn2", &PostWebRequest::GetIn2)
      .Property("Http", [](PostWebRequest& r) { return r.Http; })
      .Property("texture", [](PostWebRequest& r) { return r.texture; })
      .Property("_iT", [](PostWebRequest& r) { return r._iT; })
      .Function("OnPut",
                [](PostWebRequest& r, const std::string& bytes, const std::string& uuid, std::function<void(int)> evt) {
                  // The Lua string is copied byte for byte into a vector, since OnPut works on
                  // bytes, so the upload does not depend on the script keeping its string. The
                  // callback is moved in and receives a status number alone.
                  r.OnPut(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), uuid, std::move(evt));
                })
      .Function("OnGet",
                [](PostWebRequest& r, const std::string& uuid, std::function<void(int, std::string)> evt) {
                  // The script's callback is moved into the closure, because the answer can arrive
                  // after this binding has returned and its parameters are gone.
                  r.OnGet(uuid, [evt = std::move(evt)](int status, const std::vector<std::uint8_t>& bytes) {
                    // Without a callback the fetch still runs and its answer is dropped; calling
                    // an empty std::function would throw. The bytes are copied into a string
                    // because the vector is lent by reference for the length of this call, and the
                    // status is passed on whatever it says, so the script has to check it before
                    // using the bytes.
                    if (evt) evt(status, std::string(bytes.begin(), bytes.end()));
                  });
                })
      .Function("OnPhotoInspect",
                [](PostWebRequest& r, const std::string& bytes, const std::string& inspect, std::function<void(int)> evt) {
                  // The same conversion as OnPut: the picture becomes a byte vector, while inspect
                  // stays text and is passed on unchanged.
                  r.OnPhotoInspect(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), inspect, std::move(evt));
                })
      .Function("PostWebForStr", &PostWebRequest::PostWebForStr)
      .Function("PostWeb_ByteJson",
                [](PostWebRequest& r, const std::string& sUrl, std::optional<std::string> bytesPost,
                   const std::string& sDicSign, std::function<void(const std::string&)> func) {
                  // Keeps no body and an empty body apart. A nil leaves this optional unset,
                  // whereas an empty Lua string gives a vector of 0 bytes that is present, so the
                  // request can still tell that a body was supplied.
                  std::optional<std::vector<std::uint8_t>> body;
                  // The vector is built inside the optional from the string's range. A
                  // three-character string gives three bytes, zeros included.
                  if (bytesPost) body.emplace(bytesPost->begin(), bytesPost->end());
                  r.PostWeb_ByteJson(sUrl, std::move(body), sDicSign, std::move(func));
                })
      .Function("OnDestroy", &PostWebRequest::OnDestroy)
      .Property("_isDestroy", [](PostWebRequest& r) { return r._isDestroy; })
      .Property("text", [](PostWebRequest& r) { return r.text; })
      .Property("error", [](PostWebRequest& r) { return r.error; })
      .Property("data", [](PostWebRequest& r) {
        // Nil means that there is no data, and an empty string means that data came with 0 bytes,
        // so scripts must test for nil and not for length. Each read copies the whole body into a
        // new string; a script using it repeatedly does better to keep it in a local.
        return r.data ? std::optional<std::string>(std::string(r.data->begin(), r.data->end())) : std::nullopt;
      });
  // The fields are the C++ variables themselves. The addresses below them are optional in C++, and
  // value_or turns an absent one into an empty string, so scripts have to compare with "" because
  // a nil test would not detect a missing address. SeverConfigUrl is passed on as it comes,
  // without that step.
  ClassBinder<ServerConfig>(s, "ServerConfig")
      .StaticField("Ip", &ServerConfig::Ip)
      .StaticField("Port", &ServerConfig::Port)
      .StaticField("PlatId", &ServerConfig::PlatId)
      .StaticField("DitchId", &ServerConfig::DitchId)
      .StaticField("ResVersion", &ServerConfig::ResVersion)
      .StaticField("ClientVersion", &ServerConfig::ClientVersion)
      .StaticField("SmallGameToggle", &ServerConfig::SmallGameToggle)
      .StaticField("DateTicks", &ServerConfig::DateTicks)
      .StaticField("Flags", &ServerConfig::Flags)
      .StaticProperty("ServerConfigParams", [] { return ServerConfig::ServerConfigParams().value_or(""); })
      .StaticProperty("Resource", [] { return ServerConfig::Resource().value_or(""); })
      .StaticProperty("PostWebRequestURL", [] { return ServerConfig::PostWebRequestURL().value_or(""); })
      .StaticProperty("ServerList", [] { return ServerConfig::ServerList().value_or(""); })
      .StaticProperty("UpdateNotice", [] { return ServerConfig::UpdateNotice().value_or(""); })
      .StaticProperty("Client", [] { return ServerConfig::Client().value_or(""); })
      .StaticProperty("ClientBiUrl", [] { return ServerConfig::ClientBiUrl().value_or(""); })
      .StaticProperty("ClientMsgUrl", [] { return ServerConfig::ClientMsgUrl().value_or(""); })
      .StaticProperty("SeverConfigUrl", [] { return ServerConfig::SeverConfigUrl(); })
      .StaticFunction("SeverConfigUrl_In", [](int iChannel, const std::string& sPlat, const std::string& sDitch,
                                              bool IsShenHe) {
        // The lambda pins down the four-argument form and the order channel, platform, ditch,
        // flag. Platform and ditch are both strings, so swapping them in a script would raise no
        // type error.
        return ServerConfig::SeverConfigUrl_In(iChannel, sPlat, sDitch, IsShenHe);
      })
      .StaticFunction("ReadAppConfig", [](const std::string& text) { return ServerConfig::ReadAppConfig(text).ok(); })
      .StaticFunction("ReadServerConfig", [](const std::string& text) { return ServerConfig::ReadServerConfig(text).ok(); })
      // An absent ip is refused like an empty one, with the error line, not a Lua argument error.
      .StaticFunction("ChangeServerInfo", [](std::optional<std::string> ip, int port) {
        // The port is passed on together with the empty text, so the decision to refuse stays in
        // ChangeServerInfo and is not repeated here.
        ServerConfig::ChangeServerInfo(ip.value_or(""), port);
      })
      .StaticFunction("GetMD5HashFromString",
                      [](const std::string& text, std::optional<std::string> key) {
                        return ServerConfig::GetMD5HashFromString(text, key.value_or(""));
                      });
}

// Registers the game connection and its ciphers. The connection is one shared object fetched
// through GetInstance, while the cipher functions are static and keep nothing on the script side
// between calls.
void BindNet(torvo::lua::State& s) {
  // The lambda returns the address of the single socket, so every script that calls GetInstance
  // works on the same connection: a Closed or ProtoClean in one script affects the traffic of the
  // others.
  ClassBinder<ClientSocket>(s, "ClientSocket")
      .StaticFunction("GetInstance", [] { return &ClientSocket::GetInstance(); })
      .StaticFunction("LogBytes", &ClientSocket::LogBytes)
      .Function("LuaDispatchEvent", &ClientSocket::LuaDispatchEvent)
      .Function("ReconnectionReviseProto", &ClientSocket::ReconnectionReviseProto)
      .Function("Connect", &ClientSocket::Connect)
      .Function("Closed", &ClientSocket::Closed)
      .Function("IsSuspendSend", &ClientSocket::IsSuspendSend)
      .Function("Send", &ClientSocket::Send)
      .Function("SendPriority", &ClientSocket::SendPriority)
      .Function("ProtoCount", &ClientSocket::ProtoCount)
      .Function("ProtoClean", &ClientSocket::ProtoClean)
      .Function("ReconnectionRevise", &ClientSocket::ReconnectionRevise);
  // The body ciphers the scripts apply themselves; Lua strings are values, so the XOR returns
  // its result instead of changing the argument.
  ClassBinder<SocketEncryption>(s, "SocketEncryption")
      .StaticFunction("DecryptXor",
                      [](std::string bytes, int keyIndex) {
                        // The parameter is taken by value, so the cipher changes this lambda's own
                        // copy in place. The script's string stays as it was, and a script that
                        // ignores the return value still holds the undeciphered bytes.
                        SocketEncryption::DecryptXor(bytes, keyIndex);
                        return bytes;
                      })
      .StaticFunction("Encrypt", [](const std::string& bytes, const std::string& key, const std::string& iv) {
        // Body, key and iv are all Lua strings and arrive in that order. Since their types are the
        // same, a mix-up in a script is not caught by the argument check.
        return SocketEncryption::Encrypt(bytes, key, iv);
      });
}

// Registers what depends on the device: the SDK calls, the component that receives their events,
// and voice chat.
void BindPlatform(torvo::lua::State& s) {
  // No constructor and no static accessor is bound, so a script cannot make one of these by
  // itself. It gets the object from the MsdkApi property of SDKManager and calls these functions
  // on it.
  ClassBinder<SDKBase>(s, "SDKBase")
      .Function("AfSdk_Event", &SDKBase::AfSdk_Event)
      .Function("QuitNow", &SDKBase::QuitNow)
      .Function("OpenQuitPanel", &SDKBase::OpenQuitPanel)
      .Function("IsSdkLoginIn", &SDKBase::IsSdkLoginIn)
      .Function("GetLiuHai", &SDKBase::GetLiuHai)
      .Function("GetSafeInsets", &SDKBase::GetSafeInsets)
      .Function("IsFullScreen", &SDKBase::IsFullScreen)
      .Function("HasRight", &SDKBase::HasRight)
      .Function("CanAskRight", &SDKBase::CanAskRight)
      .Function("RegisterRight", &SDKBase::RegisterRight)
      .Function("GetDic", &SDKBase::GetDic)
      .Function("SetDic", &SDKBase::SetDic)
      .Function("IsSdkLogin", &SDKBase::IsSdkLogin)
      .Function("PhotoUI", &SDKBase::PhotoUI)
      .Function("CleanNotification", &SDKBase::CleanNotification)
      .Function("SetSdkLog", &SDKBase::SetSdkLog)
      .Field("SdkLoginType", &SDKBase::SdkLoginType);
  // MsdkApi is read from the member at each access, so it reflects the SDK object that the manager
  // holds at that moment. PhotoUI exists here and on SDKBase; this one is wrapped so that the
  // picture can come back to the script as a string.
  ClassBinder<SDKManager>(s, "SDKManager")
      .Base<torvo::Component>()
      .StaticFunction("GetInstance", &SDKManager::GetInstance)
      .StaticFunction("GetPhonePath", &SDKManager::GetPhonePath)
      .Property("MsdkApi", [](SDKManager& m) { return m.MsdkApi; })
      .Function("Listen", &SDKManager::Listen)
      .Function("JavaEvent", &SDKManager::JavaEvent)
      .Function("SetPhoto", &SDKManager::SetPhoto)
      .Function("PhotoUI", [](SDKManager& m, const std::string& img, int w, int h,
                              std::function<void(std::optional<std::string>)> func) {
        // A missing callback has to be passed on as nullptr. Wrapped in the lambda below it would
        // look like a real callback to PhotoUI, and calling the empty function inside would throw
        // when the picture arrives.
        if (!func) {
          m.PhotoUI(img, w, h, nullptr);
          return;
        }
        // The callback is copied into the closure, which may be called after this binding has
        // returned.
        m.PhotoUI(img, w, h, [func](const std::vector<std::uint8_t>* bytes) {
          // A null pointer becomes nil, which is how a script learns that no picture came.
          // Otherwise the bytes are copied into a string, so the script does not depend on the
          // vector behind the pointer.
          func(bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt);
        });
      });
  // The strings are the names that scripts call, including spellings such as AddRequsetEvent and
  // OnOpeSpeake. Correcting one here without changing the scripts would make their calls fail at
  // run time, with no error from the compiler. _isInited has a getter and no setter, so scripts
  // can test it but not change it.
  ClassBinder<VoiceChatManager>(s, "VoiceChatManager")
      .StaticFunction("GetInstance", [] { return &VoiceChatManager::GetInstance(); })
      .Function("Login", &VoiceChatManager::Login)
      .Function("CallBack", &VoiceChatManager::CallBack)
      .Function("AddRequsetEvent", &VoiceChatManager::AddRequsetEvent)
      .Function("LoginOut", &VoiceChatManager::LoginOut)
      .Function("Update", &VoiceChatManager::Update)
      .Function("Pause", &VoiceChatManager::Pause)
      .Function("Resume", &VoiceChatManager::Resume)
      .Function("OnJoinRoom", &VoiceChatManager::OnJoinRoom)
      .Function("OnChangeRole", &VoiceChatManager::OnChangeRole)
      .Function("OnQuitRoom", &VoiceChatManager::OnQuitRoom)
      .Function("OnQuitAllRoom", &VoiceChatManager::OnQuitAllRoom)
      .Function("OnOpenMic", &VoiceChatManager::OnOpenMic)
      .Function("OnCloseMic", &VoiceChatManager::OnCloseMic)
      .Function("OnOpeSpeake", &VoiceChatManager::OnOpeSpeake)
      .Function("OnCloseSpeake", &VoiceChatManager::OnCloseSpeake)
      .Function("OnSetMicVolume", &VoiceChatManager::OnSetMicVolume)
      .Function("OnSetSpeakerVolume", &VoiceChatManager::OnSetSpeakerVolume)
      .Function("PlayBackgroundMusic", &VoiceChatManager::PlayBackgroundMusic)
      .Function("StopBackgroundMusic", &VoiceChatManager::StopBackgroundMusic)
      .Function("GetChannelUserList", &VoiceChatManager::GetChannelUserList)
      .Function("RequestRestApi", &VoiceChatManager::RequestRestApi)
      .Function("KickOtherFromChannel", &VoiceChatManager::KickOtherFromChannel)
      .Function("SetListenOtherVoice", &VoiceChatManager::SetListenOtherVoice)
      .Function("SetOtherMicMute", &VoiceChatManager::SetOtherMicMute)
      .Function("SetOtherSpeakerMute", &VoiceChatManager::SetOtherSpeakerMute)
      .Function("SetBackgroundMusicVolume", &VoiceChatManager::SetBackgroundMusicVolume)
      .Function("ReleaseMicSync", &VoiceChatManager::ReleaseMicSync)
      .Function("ResumeMicSync", &VoiceChatManager::ResumeMicSync)
      .Function("SetReleaseMicWhenMute", &VoiceChatManager::SetReleaseMicWhenMute)
      .Function("GetMicState", &VoiceChatManager::GetMicState)
      .Function("GetSpeakerState", &VoiceChatManager::GetSpeakerState)
      .Function("SetServerInfo", &VoiceChatManager::SetServerInfo)
      .Property("_isInited", [](VoiceChatManager& v) { return v._isInited; });
}

// Registers the update service and its window: HotFixManager does the counting and loading,
// HotFixWindow shows progress and questions to the player.
void BindHotFix(torvo::lua::State& s) {
  // Some names say HotFix and others HoxFix, and scripts must use each exactly as bound. The size,
  // count and completion functions are plain calls that return the state at that moment, so a
  // progress display has to ask again for each refresh.
  ClassBinder<HotFixManager>(s, "HotFixManager")
      .Base<torvo::Component>()
      .StaticFunction("GetInstance", &HotFixManager::GetInstance)
      .StaticFunction("GetSizeString", &HotFixManager::GetSizeString)
      .Function("IsMaJia", &HotFixManager::IsMaJia)
      .Function("LuaPlayAndDownEvent", &HotFixManager::LuaPlayAndDownEvent)
      .Function("StartPlayAndDown", &HotFixManager::StartPlayAndDown)
      .Function("IsHotFixFile", &HotFixManager::IsHotFixFile)
      .Function("SequenceHoxFixFile", &HotFixManager::SequenceHoxFixFile)
      .Function("LoadHoxFixFile",
                [](HotFixManager& m, const std::string& name, std::function<void(int, std::optional<std::string>)> evt) {
                  // The result code of HotFixEvent (0 complete, 1 error) and the bytes, or nil.
                  m.LoadHoxFixFile(name, [evt = std::move(evt)](HotFixEvent e, const std::string* bytes) {
                    // A nil callback still lets the load run, with the result dropped. The
                    // enumeration is cast to int because no enum of that name is registered for
                    // scripts here, and the bytes are copied since the pointer belongs to the
                    // loader. An empty file gives an empty string, distinct from the nil of a null
                    // pointer.
                    if (evt) evt(static_cast<int>(e), bytes ? std::optional<std::string>(*bytes) : std::nullopt);
                  });
                })
      .Function("IsHoxFixComplete", &HotFixManager::IsHoxFixComplete)
      .Function("GetHotFixPlayAndDowneSumCount", &HotFixManager::GetHotFixPlayAndDowneSumCount)
      .Function("GetHotFixPlayAndDownLeftCount", &HotFixManager::GetHotFixPlayAndDownLeftCount)
      .Function("HoxFixSize", &HotFixManager::HoxFixSize)
      .Function("HoxFixTotalSize", &HotFixManager::HoxFixTotalSize)
      .Function("IsHoxFixPlayAndDown", &HotFixManager::IsHoxFixPlayAndDown);
  // All of these are static, so scripts drive the window through the class and hold no handle to
  // it. ShowUserAgreementPanel is wrapped so that its callback arrives as a function taking one
  // boolean, moved into the window.
  ClassBinder<HotFixWindow>(s, "HotFixWindow")
      .StaticFunction("ShowLogo", &HotFixWindow::ShowLogo)
      .StaticFunction("ShowTipsPermissionPanel", &HotFixWindow::ShowTipsPermissionPanel)
      .StaticFunction("ShowUserAgreementPanel",
                      [](std::function<void(bool)> evt) { HotFixWindow::ShowUserAgreementPanel(std::move(evt)); })
      .StaticFunction("ShowTipsOneKey", &HotFixWindow::ShowTipsOneKey)
      .StaticFunction("ShowTipsTwoKey", &HotFixWindow::ShowTipsTwoKey)
      .StaticFunction("SetVersionValue", &HotFixWindow::SetVersionValue)
      .StaticFunction("OnDestroy", &HotFixWindow::OnDestroy)
      .StaticFunction("OnCompleteLoading", &HotFixWindow::OnCompleteLoading)
      .StaticFunction("ShowDynamicPanel", &HotFixWindow::ShowDynamicPanel)
      .StaticFunction("ShowBubbleTips", &HotFixWindow::ShowBubbleTips)
      .StaticFunction("SetSliderShow", &HotFixWindow::SetSliderShow)
      .StaticFunction("SetSliderValue", &HotFixWindow::SetSliderValue)
      .StaticFunction("OnResLoading", &HotFixWindow::OnResLoading);
}

}  // namespace

// Fills one Lua state with everything scripts may call. It has to run before the first script that
// uses these names, and the order of the calls matters at the beginning and at the end.
void BindShell(torvo::lua::State& state) {
  // The engine comes first because the binders after it name torvo::Component, torvo::Object and
  // torvo::Asset as bases, and none of these is bound in the functions above.
  BindEngine(state);
  BindLuaHost(state);
  BindLaunch(state);
  BindNet(state);
  BindPlatform(state);
  BindHotFix(state);
  BindBundles(state);
  BindScriptUtils(state);
  // BindUi runs BindComponents itself for the components registered up to then, as it adds events
  // and operations to them straight away. Parts bound after it rely on the final call below, so
  // that call cannot be dropped as a duplicate.
  Pellwyn::UI::BindUi(state);
  Vantrel::BindQuality(state);
  BindGameplay(state);
  Vantrel::BindPostEffects(state);
  Vantrel::BindEnvironment(state);
  BindNav(state);
  Vantrel::BindEffects(state);
  Vantrel::BindCharacters(state);
  // The described components of every part, now that each has registered its own.
  torvo::lua::BindComponents(state);
}
