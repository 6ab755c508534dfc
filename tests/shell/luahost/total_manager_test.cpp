/*
 * Runs the Lua host of the shell end to end against a fixture game that is packed once and shared
 * by the tests. The fixture wires the services into a fresh test world, and a test then steps
 * frames until the host reports that its scripts have started. From there tests drive frames,
 * callbacks, pauses and failures, and judge the outcome by the script-side calls list and counters
 * and by the captured log. Other cases compare the names bound for scripts with a table of
 * expected names, and check notification times with the time zone pinned. Services must be
 * released before the world goes, and wired again when a test swaps the package.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boot/shell_boot.h"
#include "bundles/ab_dl_manager.h"
#include "launch/asset_data_path.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "loopback.h"
#include "luahost/game_utils.h"
#include "luahost/scene_behaviour.h"
#include "luahost/total_manager.h"
#include "net/client_socket.h"
#include "net/proto_msg.h"
#include "platform/sdk_manager.h"
#include "test_world.h"
#include "torvo/assets/bundle.h"
#include "torvo/tween/tween.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/graphic.h"

namespace {

using Calls = std::vector<std::string>;

// Builds the fixture game once with the real packer.
const std::string& Package() {
  // Declared before builtin because the lambda packs into it. As a function static it also keeps
  // the packed files on disk until the process ends, so later tests reuse the same build.
  static torvo::testing::TempDir out;
  static std::string builtin = [] {
    std::string project = (torvo::testing::SourceDir() / "tests/fixtures/luahost/project.json").string();
    // Single quotes keep paths with spaces as one shell argument, and the packer's output is
    // discarded, so a failure shows only as the exit status checked below.
    std::string command = std::string("'") + TORVO_PACK_BINARY + "' build '" + project + "' --out '" +
                          out.path().string() + "' >/dev/null 2>&1";
    // The lambda runs once, so a failed pack is reported by the first test that asks for the
    // package. Later tests get the same path without this check.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return (out.path() / "builtin").string();
  }();
  return builtin;
}

// Gives each test its own world and freshly wired services. The host itself is not created here,
// so a test can still change settings or swap the package before the first
// TotalManager::GetInstance().
class TotalManagerTest : public torvo::testing::WorldTest {
 protected:
  // The platform and the package path are set before the first AssetDataPath::GetInstance(), so
  // the instance is created with them already in place. Tests that replace the package repeat this
  // order.
  TotalManagerTest() {
    ShellBoot::Wire();
    world_->application().set_platform(torvo::Platform::kWindows);
    world_->application().set_streaming_assets_path(Package());
    AssetDataPath::GetInstance();
  }
  // The services may still refer to objects of the world, so they are released while it exists.
  // Leaving the reset to the base class would be too late to state that order here.
  ~TotalManagerTest() override {
    ShellServices::Release();
    world_.reset();
  }

  // Converts the Lua table into a new vector on each call, so the result is a snapshot: fetch it
  // again after stepping to see later entries.
  Calls RecordedCalls(TotalManager& host) { return host.ScriptEnv()["calls"].As<Calls>(); }
};

TEST_F(TotalManagerTest, StartsFromTheBundlesAndDrivesEachFrameInOrder) {
  auto host = TotalManager::GetInstance();
  ASSERT_TRUE(StepUntil([&] { return host->Initialization(); }, 20));
  // No update or late entry yet: the frame that completes the start does not also drive the
  // scripts.
  EXPECT_EQ(RecordedCalls(*host), (Calls{"required", "start"}));
  EXPECT_EQ(host->ScriptEnv().Get<std::string>("greeting"), "hello from config / helper module");
  EXPECT_EQ(world_->time().target_frame_rate(), 30);
  // The bundles are gone once the start has finished.
  EXPECT_FALSE(GameUtils::HaveBundle());
  // With no bundle loaded the read gives an empty result and does not throw. A loaded bundle with
  // a damaged entry does throw, as the next test shows.
  EXPECT_FALSE(GameUtils::ReadAllBytesByBundle("game/late"));
  EXPECT_FALSE(host->ScriptEnv()["TryLateRequire"].Call<bool>());

  Step();
  // The one-frame timer started in LaunchStart fires before the scripts' own update.
  EXPECT_EQ(RecordedCalls(*host), (Calls{"required", "start", "timer", "update", "late"}));
}

// A script whose stored bytes are damaged is not found, rather than run as an empty chunk.
TEST_F(TotalManagerTest, DamagedScriptInTheCodeBundleIsNotFound) {
  // The entry uses the full asset path that the short script name game/broken is expanded to,
  // which is also the path the error message must show.
  torvo::BundleWriter writer;
  const std::string body = "return 'intact'";
  ASSERT_TRUE(writer.Add("Assets/Script/Lua/game/broken.bytes", torvo::AssetType::kText, body));
  // The damage is done after Finish, so the stored checksum still describes the intact text.
  // Flipping the lowest bit turns the leading r (0x72) into s (0x73). The search relies on the
  // body standing verbatim in the packed bytes.
  auto bytes = writer.Finish();
  *std::search(bytes.begin(), bytes.end(), body.begin(), body.end()) ^= 1;
  // Opening succeeds although an entry is damaged, because the mismatch comes to light only when
  // that entry is read. A failed open becomes null and is caught by the next assertion.
  GameUtils::CodeBundle() = torvo::AssetBundle::OpenBytes(std::move(bytes), "script/lua.bytes").value_or(nullptr);
  ASSERT_TRUE(GameUtils::CodeBundle());
  // No host is started here, so the flag that a normal start would manage is set by hand. Without
  // it the read would return empty and never reach the damaged entry.
  GameUtils::HaveBundle() = true;
  // Caught by hand because two parts of the message matter: which asset was not found, and that
  // the checksum was the reason.
  try {
    GameUtils::ReadAllBytesByBundle("game/broken");
    ADD_FAILURE() << "a damaged script was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("NotFind: Assets/Script/Lua/game/broken.bytes"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("payload checksum mismatch"), std::string::npos) << e.what();
  }
  // The bundle sits in static state of GameUtils, and no host start will drop it here, so the test
  // unloads it itself to keep it from later tests.
  GameUtils::UnLoadABBytes();
}

TEST_F(TotalManagerTest, UpdateErrorIsLoggedEachFrameAndTheNextFrameRuns) {
  auto host = TotalManager::GetInstance();
  ASSERT_TRUE(StepUntil([&] { return host->Initialization(); }, 20));
  host->LuaEnv().SetGlobal("failUpdate", true);  // the module's globals live in the global table
  // Drops what the start logged, so the counts below cover just the three stepped frames.
  log_.Clear();
  Step(3);
  EXPECT_EQ(log_.Count("update failed on purpose"), 3u);
  // The counter reaches 3 although each update fails, so the script raises it before the error. It
  // shows that the function was entered again every frame, not switched off after the first
  // failure.
  EXPECT_EQ(host->ScriptEnv().Get<int>("framesUpdated"), 3);
  Calls calls = RecordedCalls(*host);
  // The late update belongs to the same frame as the failed update and must still run, once per
  // frame.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "late"), 3);
}

// A script's error inside a callback the engine or the shell calls stops at the guard: logged
// once with its traceback, and the frames (and the scripts' own update) go on.
TEST_F(TotalManagerTest, ACallbackErrorIsLoggedOnceAndTheFramesRunOn) {
  auto host = TotalManager::GetInstance();
  ASSERT_TRUE(StepUntil([&] { return host->Initialization(); }, 20));
  // Fixes the screen so that the click at (400, 300) further down lands exactly in its middle.
  world_->application().set_screen_size(800, 600);
  auto canvas = world_->CreateObject("Canvas")->AddComponent<torvo::Canvas>();
  auto events = world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
  auto button = world_->CreateObject("Button", canvas->object());
  button->AddComponent<torvo::Image>();  // the graphic the click's ray cast finds
  host->LuaEnv().SetGlobal("buttonObject", button);
  // Lets one frame pass before the cases, so the timer from the scripts' own start has already
  // fired and cannot mix with them.
  Step();

  struct Case {
    const char* what;
    const char* setup;                   // Lua: installs a callback that fails
    std::function<void()> trigger;       // C++: what makes the engine call it
  };
  // Each failing callback raises the text "<what> broke", which the loop rebuilds from the name to
  // find it in the log. The timer needs no trigger, since stepping fires it. The tween needs no
  // setup, since its trigger creates the function.
  const std::vector<Case> cases = {
      {"timer", "Native.FrameTick(2, function() error('timer broke') end)", [] {}},
      {"button",
       "local b = buttonObject:AddComponent('PellButton')\n"
       "b.OnClick:AddListener(function() error('button broke') end)",
       [&] { events->Click({400.0f, 300.0f}); }},
      {"tween", "",
       [&] {
         // Tweens take C++ callables: the script's function arrives as one, as a binding makes it.
         torvo::DelayedCall(0.05f, host->LuaEnv().Eval<std::function<void()>>(
                                       "return function() error('tween broke') end", "tween"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty setup string means there is no script to run for this case.
    if (*c.setup) host->LuaEnv().Run(c.setup, c.what);
    log_.Clear();
    // Read before the trigger because the counter runs on from case to case; only the difference
    // counts.
    const int updated = host->ScriptEnv().Get<int>("framesUpdated");
    c.trigger();
    // Ten frames are enough for the two-frame timer and the 0.05 second tween to fire, and leave
    // further frames in which a repeated error would show up.
    Step(10);
    const std::string broke = std::string(c.what) + " broke";
    EXPECT_EQ(log_.Count(broke), 1u);
    // Collects every exception line, not just the expected one, so a second error of another kind
    // fails the case too. The size is asserted before lines[0] is read.
    const auto lines = log_.Texts(torvo::LogLevel::kException);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(broke + "\nstack traceback:\n"), std::string::npos) << lines[0];
    // A difference of exactly 10 means that no frame lost its update, including the one in which
    // the callback failed.
    EXPECT_EQ(host->ScriptEnv().Get<int>("framesUpdated"), updated + 10);
  }
}

// A callback the scripts set to nil is no callback: nothing is called, nothing fails.
TEST_F(TotalManagerTest, NilCallbacksAreNeverCalled) {
  auto host = TotalManager::GetInstance();
  ASSERT_TRUE(StepUntil([&] { return host->Initialization(); }, 20));
  host->LuaEnv().SetGlobal("buttonObject", world_->CreateObject("Button"));
  log_.Clear();
  // Each call hands nil to an entry point that normally takes a callback, across timers, buttons,
  // socket, downloads, web requests and the SDK listener. Some are also triggered at once, such as
  // the Invoke after AddListener(nil).
  host->LuaEnv().Run(R"(
    Native.FrameTick(1, nil)
    Native.FrameTick(0, nil)
    local b = buttonObject:AddComponent('PellButton')
    b.OnClick:AddListener(nil)
    b.OnClick:Invoke(b)
    Native.ClientSocket.GetInstance():LuaDispatchEvent(nil, nil)
    Native.DownLoader('data/info'):Load(nil, true, 'nil callbacks')
    Native.ABDownLoader.New('data/info', 'nil callbacks', true):Load(nil, nil)
    request = Native.PostWebRequest()
    request:OnPhotoInspect('', '', nil)
    local sdk = Native.SDKManager.GetInstance()
    sdk:Listen(nil)
    sdk:JavaEvent('an event nobody hears')
  )", "nil callbacks");
  // Timers and loads may call back in a later frame, so frames must pass before an empty log
  // proves anything.
  Step(5);
  EXPECT_TRUE(log_.Texts(torvo::LogLevel::kException).empty())
      << ::testing::PrintToString(log_.Texts(torvo::LogLevel::kException));
}

TEST_F(TotalManagerTest, HousekeepingRunsWhenTheLateUpdateFails) {
  auto host = TotalManager::GetInstance();
  ASSERT_TRUE(StepUntil([&] { return host->Initialization(); }, 20));
  host->LuaEnv().SetGlobal("failLate", true);
  // A reference dropped on another thread waits for the host's housekeeping.
  std::thread([held = host->LuaEnv().NewTable()]() mutable { held = {}; }).join();
  // Confirms that something is waiting. Otherwise the zero at the end would hold even if
  // housekeeping never ran.
  ASSERT_EQ(host->LuaEnv().stats().queued_releases, 1u);
  Step();
  EXPECT_TRUE(log_.Contains("late update failed on purpose"));
  // The queue is empty after a frame whose late update threw, so the release step must not depend
  // on the scripts succeeding.
  EXPECT_EQ(host->LuaEnv().stats().queued_releases, 0u);
}

TEST_F(TotalManagerTest, ScriptsThatAskToFinishLoadingAreNotDrivenBefore) {
  // The argument is one string holding key and value, parted by a comma. It must be set before the
  // host starts, because it changes how the start ends.
  SDKManager::GetInstance()->MsdkApi->SetDic("IsShowRequirePorgress,true");
  auto host = TotalManager::GetInstance();
  // Waits for the script's calls table instead of Initialization(), which stays false in this mode
  // until the scripts call FinishLoading.
  ASSERT_TRUE(StepUntil([&] { return host->ScriptEnv()["calls"].is_table(); }, 20));
  // Extra frames in which a host that drove the scripts too early would add entries to the list.
  Step(5);
  EXPECT_FALSE(host->Initialization());
  EXPECT_EQ(RecordedCalls(*host), (Calls{"required"}));
  host->ScriptEnv()["FinishLoading"].Call();
  EXPECT_TRUE(host->Initialization());
  Step();
  // From here the sequence equals that of a normal start: the mode delays the first driven frame
  // but does not reorder it.
  EXPECT_EQ(RecordedCalls(*host), (Calls{"required", "start", "timer", "update", "late"}));
}

TEST_F(TotalManagerTest, PauseReachesTheScriptsFirst) {
  auto host = TotalManager::GetInstance();
  ASSERT_TRUE(StepUntil([&] { return host->Initialization(); }, 20));
  world_->SetPaused(true);
  world_->SetPaused(false);
  Calls calls = RecordedCalls(*host);
  // Guards the index below: with fewer than two entries, size() - 2 would wrap around, being
  // unsigned.
  ASSERT_GE(calls.size(), 2u);
  // The last two entries are compared because the start has already put its own at the front of
  // the list.
  EXPECT_EQ(calls[calls.size() - 2], "ApplicationPause:true");
  EXPECT_EQ(calls.back(), "ApplicationPause:false");
}

TEST_F(TotalManagerTest, WithoutADependencyTableTheGameDoesNotStart) {
  torvo::testing::TempDir copy;
  // Works on a copy, since Package() is shared and removing a file there would break the tests
  // that follow.
  std::filesystem::copy(Package(), copy.path(), std::filesystem::copy_options::recursive);
  // The file on disk is named by the hash of its logical name, so the name to delete is computed
  // the same way.
  std::filesystem::remove(copy.path() / ABDLManager::GetStringByMd5("streamingassets"));
  // The fixture has already created services for the complete package. They are released and wired
  // again so that the new instances are built for the copy.
  ShellServices::Release();
  ShellBoot::Wire();
  world_->application().set_streaming_assets_path(copy.path().string());
  AssetDataPath::GetInstance();
  auto host = TotalManager::GetInstance();
  Step(10);
  EXPECT_FALSE(host->Initialization());
  EXPECT_FALSE(host->ScriptEnv()["calls"].is_table());
  // Logged once over ten frames: the failed start is not retried, and not reported again, every
  // frame.
  EXPECT_EQ(log_.Count("the bundle dependency table could not be built"), 1u);
}

// The package settings are optional; the game-server address is the server configuration's.
TEST_F(TotalManagerTest, TheSocketDialsTheConfiguredServerWithoutPackageSettings) {
  torvo::testing::TempDir copy;
  std::filesystem::copy(Package(), copy.path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove(copy.path() / "package-settings.json");
  ShellServices::Release();
  ShellBoot::Wire();
  world_->application().set_streaming_assets_path(copy.path().string());
  AssetDataPath::GetInstance();
  auto host = TotalManager::GetInstance();
  Step(3);
  ASSERT_TRUE(log_.Contains("Vak.TotalManager: "));  // the start went past the missing file

  // A real listening port on loopback, so the connection can succeed without a game server behind
  // it.
  torvo::testing::ListeningPort server;
  ASSERT_GT(server.port(), 0);
  // These accessors return references, so assigning to them changes the configuration itself. It
  // must be done before Connect.
  ServerConfig::Ip() = "127.0.0.1";
  ServerConfig::Port() = server.port();
  std::vector<int> events;
  ClientSocket& socket = ClientSocket::GetInstance();
  // The first argument, left null here, would take messages; the second receives connection event
  // codes.
  socket.LuaDispatchEvent(nullptr, [&](int code) { events.push_back(code); });
  socket.Connect();
  // The connect completes on the socket's own thread: run until its event arrives.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Pumps the socket directly instead of stepping the world. The deadline turns a connection that
  // never completes into a failed comparison below instead of a hang.
  while (events.empty() && std::chrono::steady_clock::now() < deadline) {
    socket.Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Code 0 reports a completed connection. Comparing the whole list also rules out a second event.
  EXPECT_EQ(events, std::vector<int>{0});
  // Closed while the local events list, which the callback writes to, still exists.
  socket.Closed();
}

TEST_F(TotalManagerTest, NotificationIdIsStoredOnce) {
  auto host = TotalManager::GetInstance();
  host->AddNotificationMessage(7, -1, "8:30", "first", "a");
  // Same id with other contents: the earlier entry wins, and the later call neither replaces it
  // nor adds a second one.
  host->AddNotificationMessage(7, 2, "9:00", "second", "b");
  ASSERT_EQ(host->Notifications().size(), 1u);
  EXPECT_EQ(host->Notifications()[0].Title, "first");
}

// What the scripts reach of one class: names on the class table (static operations, New,
// enumeration values, static properties), names of its instances (operations, properties,
// fields), and the instance properties they also write.
struct ScriptContract {
  // Name below Native, with dots for nested tables, as in Pellwyn.UI.PellButton.
  const char* path;
  // This list and the two after it hold names separated by spaces. An empty string means that
  // nothing of that kind is checked.
  const char* statics;
  const char* instance;
  // These names appear in the instance list as well, because being readable and being writable are
  // checked separately.
  const char* writable;
};

// Every script-facing class of the shell's parts, each name as the scripts write it.
const ScriptContract kScriptContracts[] = {
    {"AssetDataPath",
     "GetInstance ChannelStatus ClientVersion ResVersion Flags HotFixPlayAndDown IsHotFix IsAssetBundle "
     "IsScriptBundle IsLog IsGM IsFps IsHotfixNow isUserAgreement SdkDir KeyMaJia LoadingPng HotFixLogoPng "
     "LoginLogoPng LoginBgPng LoginVideoMp4 AppConfigFile VakVer SandPath StreamingAssetsPath PersistentDataPath OS",
     "", ""},
    {"ServerConfig",
     "Ip Port PlatId DitchId DateTicks ServerConfigParams ResVersion ClientVersion Resource Client UpdateNotice "
     "ServerList ClientBiUrl ClientMsgUrl PostWebRequestURL SmallGameToggle Flags SeverConfigUrl SeverConfigUrl_In "
     "ReadAppConfig ReadServerConfig ChangeServerInfo GetMD5HashFromString",
     "", ""},
    {"OperatingSystem", "Editor ANDROID IOS WINDOWS", "", ""},
    {"PassCertificate", "New", "ValidateCertificate", ""},
    {"PostWebRequest", "New",
     "Get GetIn GetIn2 OnDestroy OnPut OnGet OnPhotoInspect PostWebForStr PostWeb_ByteJson _isDestroy data text "
     "texture error Http _iT",
     ""},
    {"L", "Log LogError Language", "", ""},
    {"TotalManager", "GetInstance",
     "OnLuaInitialization AddNotificationMessage NotificationMessage OnNotificationMessage OnCleanNotification "
     "ScriptEnv LuaCommand Initialization",
     ""},
    {"FrameManager", "GetInstance", "Update AddTimer RemoveTimer Dispose", ""},
    {"FrameTick", "New", "Update Destroy IsDestroy", ""},
    {"GameUtils",
     "ReadAllBytesByBundle GetWWWFullPathByMd5 ABDecryption AbKey UnLoadABBytes HaveBundle GetBase64 GetBase64_Byte "
     "GetStrX2 GetStrByte GetSHA256 GetHMACSHA256 AuthCode GetClip GetClipFloats GetClipByte GetFloatByByte GetWav "
     "GetJson IsNull OpenURL",
     "", ""},
    {"SDKManager", "GetInstance GetPhonePath", "Listen JavaEvent SetPhoto PhotoUI MsdkApi", ""},
    {"SDKBase", "",
     "AfSdk_Event QuitNow OpenQuitPanel IsSdkLoginIn GetLiuHai GetSafeInsets IsFullScreen HasRight CanAskRight "
     "RegisterRight GetDic SetDic IsSdkLogin PhotoUI CleanNotification SetSdkLog SdkLoginType",
     "SdkLoginType"},
    {"VoiceChatManager", "GetInstance",
     "Login CallBack AddRequsetEvent LoginOut Update Pause Resume OnJoinRoom OnChangeRole OnQuitRoom OnQuitAllRoom "
     "OnOpenMic OnCloseMic OnOpeSpeake OnCloseSpeake OnSetMicVolume OnSetSpeakerVolume PlayBackgroundMusic "
     "StopBackgroundMusic GetChannelUserList RequestRestApi KickOtherFromChannel SetListenOtherVoice SetOtherMicMute "
     "SetOtherSpeakerMute SetBackgroundMusicVolume ReleaseMicSync ResumeMicSync SetReleaseMicWhenMute GetMicState "
     "GetSpeakerState SetServerInfo",
     ""},
    {"HotFixManager", "GetInstance GetSizeString",
     "IsMaJia LuaPlayAndDownEvent StartPlayAndDown IsHotFixFile LoadHoxFixFile SequenceHoxFixFile IsHoxFixComplete "
     "GetHotFixPlayAndDowneSumCount GetHotFixPlayAndDownLeftCount HoxFixSize HoxFixTotalSize IsHoxFixPlayAndDown",
     ""},
    {"HotFixWindow",
     "ShowLogo ShowTipsPermissionPanel ShowUserAgreementPanel ShowTipsOneKey ShowTipsTwoKey SetVersionValue OnDestroy "
     "OnCompleteLoading ShowDynamicPanel ShowBubbleTips SetSliderShow SetSliderValue OnResLoading",
     "", ""},
    {"ABDLManager", "GetInstance GetStringByMd5 GetAllDependencies",
     "DownLoader GetAsset GetAssetByName GetDownLoader IsHotFixFile OnSequenceHoxFixFile UnLoadAsset UnLoad "
     "UnLoadUnnecessary Dispose GetDependencies WriteDependencies IsWrite",
     ""},
    {"DownLoader", "New",
     "AddSign Load UnLoad UnLoadUnnecessary Dispose AssetByName SequenceHoxFixFile ABDecryption MainAsset Path State "
     "AssetBundle BundlePath IsHotFixFile IsLoadAll",
     "IsLoadAll"},
    {"DownLoaderState", "Running Complete None", "", ""},
    {"ABDownLoader", "New", "Load AddSign UnLoad Progress State Sign FpsNum syncLoadTimeSlice",
     "FpsNum syncLoadTimeSlice"},
    {"ABTemporary", "New", "Temporary Destroy", ""},
    {"AssetsList", "", "Assets", "Assets"},
    {"ClientSocket", "GetInstance LogBytes",
     "LuaDispatchEvent ReconnectionReviseProto Connect Closed IsSuspendSend Send SendPriority ProtoCount ProtoClean "
     "ReconnectionRevise",
     ""},
    {"SocketEncryption", "DecryptXor Encrypt", "", ""},
    {"Pellwyn.UI.PellButton", "", "OnClick OnDoubleClick OnDelay isActive RemoveAllListeners",
     "OnClick OnDoubleClick OnDelay isActive"},
    {"Pellwyn.UI.UIButtonScale", "", "onDelayClick SetEnabled Enabled", ""},
    {"Pellwyn.UI.PellwynTools", "AddChild Destroy", "", ""},
};

// Splits at whitespace, so a literal continued on the next line must end in a space. Without it,
// "IsAssetBundle" followed by "IsScriptBundle" would be looked up as one name. Empty text gives an
// empty list.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The match is exact, including case and unusual spellings, since a script has to use the very
// same characters.
bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Every name the scripts use is reachable under Native as written: a missing or misnamed
// binding, or a read-only property the scripts write, is listed.
TEST_F(TotalManagerTest, ScriptFacingOperationsAreBound) {
  auto host = TotalManager::GetInstance();
  // Gathers every gap before asserting, so one run prints the complete list instead of stopping at
  // the first missing name.
  std::vector<std::string> missing;
  for (const ScriptContract& c : kScriptContracts) {
    const torvo::lua::ClassMembers m = torvo::lua::MembersOf(host->LuaEnv(), c.path);
    if (!m.found) {
      missing.push_back(c.path);
      // An unknown class is listed once by its path; checking its members would only add an entry
      // for each of them.
      continue;
    }
    for (const auto& n : Words(c.statics))
      if (!Has(m.statics, n)) missing.push_back(std::string(c.path) + "." + n);
    // Scripts use methods and properties on the same instance, so a name passes if it is bound as
    // either.
    for (const auto& n : Words(c.instance))
      if (!Has(m.operations, n) && !Has(m.readable, n)) missing.push_back(std::string(c.path) + ":" + n);
    for (const auto& n : Words(c.writable))
      if (!Has(m.writable, n)) missing.push_back(std::string(c.path) + ":" + n + " (write)");
  }
  EXPECT_EQ(missing, std::vector<std::string>{});
  // The check itself tells a bound name from a missing one.
  EXPECT_FALSE(torvo::lua::MembersOf(host->LuaEnv(), "NoSuchClass").found);
  EXPECT_FALSE(Has(torvo::lua::MembersOf(host->LuaEnv(), "ClientSocket").operations, "NoSuchOperation"));

  auto& lua = host->LuaEnv();
  // Two samples give 48 bytes, which matches a 44-byte WAV header plus two 16-bit samples.
  EXPECT_EQ(lua.Eval<int>("return #Native.GameUtils.GetWav({0.5, 0.25}, 8000, 8000)"), 48);
  // The two input values become two sample frames, each copied to both channels, so the
  // interleaved data begins 0.5, 0.5 and only then goes on to 0.25.
  EXPECT_TRUE(lua.Eval<bool>(R"(
    local clip = Native.GameUtils.GetClip("voice", 2, 8000, {0.5, 0.25})
    local first = Native.GameUtils.GetClipFloats(clip, 0, 2)
    return clip.samples == 2 and clip.channels == 2 and first[1] == 0.5 and first[2] == 0.5)"));
  // The first login is accepted and a second one is refused while the first stands. Opening the
  // microphone also reports failure here.
  EXPECT_TRUE(lua.Eval<bool>(R"(
    local v = Native.VoiceChatManager.GetInstance()
    local first = v:Login("app", "key", "me", function() end, 0)
    return first and not v:Login("app", "key", "me", function() end, 0) and not v:OnOpenMic())"));
  // The callback has to run before the call returns, because got is read straight afterwards with
  // no frame in between.
  EXPECT_TRUE(lua.Eval<bool>(R"(
    local got
    Native.PostWebRequest.New():OnPhotoInspect("img", "", function(v) got = v end)
    return got == 0)"));
  // The fields are given as alternating names and values, so 'a,1,a,2' names a twice. The address
  // uses a closed port, so nothing can answer.
  lua.Run("Native.PostWebRequest.New():PostWeb_ByteJson('http://127.0.0.1:" + std::to_string(torvo::testing::ClosedPort()) +
              "/', nil, 'a,1,a,2', print)",
          "t");
  EXPECT_TRUE(log_.Contains("the field a is given twice"));
  lua.Run("Native.ServerConfig.ChangeServerInfo(nil, 5200)", "t");
  EXPECT_TRUE(log_.Contains("Ip地址无效"));
}

// The names that were missing or misnamed do what they say.
TEST_F(TotalManagerTest, CipherCertificateAndButtonNamesWork) {
  auto host = TotalManager::GetInstance();
  auto& lua = host->LuaEnv();
  // A predictable code table: entry i is (7i + 3) mod 256, so entry 2 is 17, the value the script
  // below relies on.
  std::vector<std::int64_t> codes(255);
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::int64_t>((i * 7 + 3) % 256);
  ASSERT_TRUE(SocketEncryption::SetCodes(codes));
  // Every byte is combined by XOR with the one code 17 (0x11): b, 0x62, becomes 0x73. A second
  // pass therefore restores the text. The three bytes given to Encrypt come out as 16, one full
  // block.
  EXPECT_TRUE(lua.Eval<bool>(R"(
    local E = Native.SocketEncryption
    local once = E.DecryptXor("body", 2)   -- code 17 at index 2
    local sealed = E.Encrypt("abc", string.rep("k", 16), string.rep("i", 16))
    return once == string.char(0x73, 0x7e, 0x75, 0x68) and E.DecryptXor(once, 2) == "body" and #sealed == 16)"));
  // A new certificate record counts as unverified and is refused; the same checker accepts it once
  // the flag is set, so the result follows the record and not the checker.
  EXPECT_TRUE(lua.Eval<bool>(R"(
    local info = Native.Torvo.CertificateInfo.New()
    local check = Native.PassCertificate.New()
    local refused = check:ValidateCertificate(info)
    info.verified = true
    return not refused and check:ValidateCertificate(info))"));
  // After the assignment both buttons count one listener, so the source keeps its own. The last
  // line separates two properties that differ only in case: SetEnabled(false) clears Enabled,
  // while the component's own enabled stays true.
  EXPECT_TRUE(lua.Eval<bool>(R"(
    local UI = Native.Pellwyn.UI
    local first = Native.Torvo.SceneObject("First"):AddComponent(UI.PellButton)
    local second = Native.Torvo.SceneObject("Second"):AddComponent(UI.PellButton)
    first.OnClick:AddListener(function() end)
    second.OnClick = first.OnClick          -- takes over the listeners
    second.isActive = false
    local scale = Native.Torvo.SceneObject("Scale"):AddComponent(UI.UIButtonScale)
    scale:SetEnabled(false)
    return second.OnClick.Count == 1 and first.onClick.Count == 1 and not second.isActive
       and scale.Enabled == false and scale.enabled == true)"));
}

// Notification moments are local time; pin the zone so the cases mean what they say.
class NotificationMomentTest : public ::testing::Test {
 protected:
  // The old value is copied into a string before setenv, which may invalidate the pointer from
  // getenv. tzset makes the time functions pick up the new zone.
  NotificationMomentTest() {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // An unset variable is not the same as an empty one, so it is removed again instead of being set
  // to an empty string.
  ~NotificationMomentTest() override {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Builds a moment from calendar values. The tm structure counts years from 1900 and months from
  // 0, and timegm reads it as UTC, in line with the pinned zone.
  static std::chrono::system_clock::time_point At(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return std::chrono::system_clock::from_time_t(timegm(&t));
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(NotificationMomentTest, DailyAndWeeklyCases) {
  // 2026-12-21 is a Monday, 2026-12-23 a Wednesday.
  struct Case {
    std::chrono::system_clock::time_point now;
    // Minus one means daily, which is the repeating kind. Other values are a weekday counted from
    // Sunday as 0, so 3 is Wednesday, reduced modulo 7.
    int week;
    const char* time;
    // The next moment strictly ahead of now: at 9:00 on Monday, 8:30 has passed and moves to
    // Tuesday. On Wednesday at 21:00 a Wednesday 20:00 moves a full week, from the 23rd to the
    // 30th, but at 19:00 it stays on the same day.
    std::chrono::system_clock::time_point expected;
    bool repeat;
  } cases[] = {
      {At(2026, 12, 21, 9, 0), -1, "8:30", At(2026, 12, 22, 8, 30), true},
      {At(2026, 12, 21, 10, 0), 3, "20:00", At(2026, 12, 23, 20, 0), false},
      {At(2026, 12, 23, 21, 0), 3, "20:00", At(2026, 12, 30, 20, 0), false},
      {At(2026, 12, 23, 19, 0), 3, "20:00", At(2026, 12, 23, 20, 0), false},
      // INT_MIN is 5 mod 7: the next Friday.
      {At(2026, 12, 23, 19, 0), INT_MIN, "20:00", At(2026, 12, 25, 20, 0), false},
  };
  for (const auto& c : cases) {
    auto [moment, repeat] = TotalManager::NotificationMoment(c.now, c.week, c.time);
    EXPECT_EQ(moment, c.expected) << c.time << " week " << c.week;
    EXPECT_EQ(repeat, c.repeat);
  }
  // A time without a colon and an hour beyond the day are both rejected by an exception, so no
  // made-up moment is returned.
  EXPECT_THROW(TotalManager::NotificationMoment(At(2026, 12, 21, 9, 0), -1, "830"), std::invalid_argument);
  EXPECT_THROW(TotalManager::NotificationMoment(At(2026, 12, 21, 9, 0), -1, "25:00"), std::invalid_argument);
}

}  // namespace

namespace {

TEST_F(TotalManagerTest, SceneBehaviourCallsSceneStartOnceAndRemovesItself) {
  auto host = TotalManager::GetInstance();
  ASSERT_TRUE(StepUntil([&] { return host->Initialization(); }, 20));
  host->ScriptEnv().Set("sceneStarts", 0);
  // Running the chunk with the script environment defines SceneStart there, which is where the
  // component looks it up, and lets it reach the sceneStarts counter set just above.
  host->LuaEnv().Run("function SceneStart() sceneStarts = sceneStarts + 1 end", "scene", &host->ScriptEnv());
  auto object = world_->CreateObject("Scene Root");
  auto behaviour = object->AddComponent<SceneBehaviour>();
  // More frames than needed, so a component that stayed alive and called again would push the
  // counter past 1.
  Step(3);
  EXPECT_EQ(host->ScriptEnv().Get<int>("sceneStarts"), 1);
  // Only the component goes; the object it was attached to must survive, and is used again below.
  EXPECT_TRUE(torvo::IsNull(behaviour));
  EXPECT_FALSE(torvo::IsNull(object));

  // Without the function: an error line, and the component still goes.
  host->ScriptEnv().Set("SceneStart", torvo::lua::Ref());
  log_.Clear();
  auto second = object->AddComponent<SceneBehaviour>();
  Step();
  EXPECT_EQ(log_.Count("the scripts define no function SceneStart"), 1u);
  EXPECT_TRUE(torvo::IsNull(second));
}

}  // namespace
