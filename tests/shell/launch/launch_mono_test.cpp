// The launcher against local configuration servers, on the virtual clock. The run stops where
// the launcher hands over to the hot update (the "HitFixManager" object exists).

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <thread>
#include <vector>

#include "boot/shell_boot.h"
#include "hotfix/hot_fix_window.h"
#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/launch_mono.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "loopback.h"
#include "platform/sdk_manager.h"
#include "test_world.h"
#include "torvo/assets/resources.h"
#include "torvo/assets/template.h"
#include "torvo/assets/texture.h"
#include "torvo/core/preferences.h"
#include "torvo/files/files.h"
#include "torvo/io/web_request.h"

namespace {

// The resource address is never fetched here; it names a port nothing listens on.
const std::string kResource = "http://127.0.0.1:" + std::to_string(torvo::testing::ClosedPort()) + "/res/";
// Uses kResource while globals are being set up, which works because globals of one file are
// initialised in the order they are written.
const std::string kGoodConfig =
    R"({"ResVersion":"1000009","ClientVersion":"3","Resource":")" + kResource + R"(","flags":"1"})";
// Events() picks out the log lines that start with this and cuts it off.
constexpr const char* kEvent = "Torvo.SDKBase.AfSdk_Event:";

/// A port that accepts connections and never answers; Accept() counts the connections so far.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    // The system chose the port, as 0 was asked for, so it is read back from the socket. If any
    // call before failed, port_ stays 0, which a test can check.
    port_ = ntohs(addr.sin_port);
  }
  // Accepted connections are kept open until here. Closing one earlier would end the client's
  // request, and it would no longer be left waiting.
  ~SilentPort() {
    for (int fd : accepted_) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  // Returns the total and not the number of new connections: one earlier and two waiting give 3.
  // The listening socket does not block, so the loop ends as soon as nobody is waiting.
  int Accept() {
    for (int fd; (fd = ::accept(fd_, nullptr, nullptr)) >= 0;) accepted_.push_back(fd);
    return static_cast<int>(accepted_.size());
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
};

/// Answers the configuration address with the given texts in turn (the last one repeats).
class ConfigServer {
 public:
  // Needs at least one answer, because the handler indexes with answers_.size() - 1.
  explicit ConfigServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
    server_.Get("/login/getLoginParams", [this](const httplib::Request&, httplib::Response& res) {
      // With two answers, the third request has n = 2, and the smaller of 2 and 1 picks the second
      // answer again.
      int n = requests_++;
      res.set_content(answers_[std::min<std::size_t>(n, answers_.size() - 1)], "application/json");
    });
    server_.set_keep_alive_max_count(1);  // close after each answer, so stop() need not wait
    // Binding happens before the thread starts, so port() is valid as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ConfigServer() {
    // Stopping makes the listening call return, and only then can the join finish. A thread that
    // is still joinable when destroyed would end the program.
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  std::vector<std::string> answers_;
  httplib::Server server_;
  // Counted on the server's thread and read by the test's, hence atomic.
  std::atomic<int> requests_{0};
  int port_ = -1;
  std::thread thread_;
};

// Sets up a package folder with the window template, a background picture and the configuration
// ids, then runs the launcher frame by frame against a local server. Progress is judged by the SDK
// events in the log, the server's request count and the hand-over object.
class LaunchMonoTest : public torvo::testing::WorldTest {
 protected:
  LaunchMonoTest() {
    ShellBoot::Wire();
    world_->application().set_streaming_assets_path(builtin_.path().string());
    // The built-in resources live in the package's "Resources" folder.
    const std::string view = "CSWindow/Prefabs/HotFixView.prefab";
    std::filesystem::create_directories((builtin_ / "Resources/CSWindow/Prefabs"));
    std::filesystem::copy_file(torvo::testing::SourceDir() / "tests/fixtures/content/resources" / view,
                               builtin_ / ("Resources/" + view));
    WriteBuiltin("Loading1.png", Png());
    // These two ids end up in the query of the configuration request, so ConfigUrl() has to name
    // the same values.
    WriteBuiltin("AppConfig", "<config><plat_id>1</plat_id><ditch_id>2</ditch_id></config>");
    SDKManager::GetInstance()->MsdkApi->SetDic("sdk_log,1");
  }
  ~LaunchMonoTest() override {
    ShellServices::Release();
  }

  static std::string Png() {
    auto bytes = torvo::Texture2D("t", 4, 2).EncodeToPNG();
    return std::string(bytes.begin(), bytes.end());
  }
  void WriteBuiltin(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(torvo::files::WriteFileAtomic(builtin_ / name, bytes));
  }
  /// Channel 5's configuration base address points at the local port.
  static void PointConfigAt(int port) { ServerConfig::ChannelUrls()[3] = "http://127.0.0.1:" + std::to_string(port); }
  static std::string ConfigUrl(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/login/getLoginParams?plat_id=1&ditch_id=2";
  }

  /// A launcher made the way the first scene makes it: from a scene document.
  std::shared_ptr<LaunchMono> Launcher() {
    // The scene document names the component by its type, so the type must be registered before
    // the scene is instantiated.
    LaunchMono::RegisterComponent();
    auto scene = torvo::Template::Parse(torvo::AssetType::kScene, "Launch",
                                        R"({"roots": [{"name": "Launch", "components": [{"type": "LaunchMono"}]}]})");
    auto roots = scene.value()->InstantiateAll(*world_);
    return roots.at(0)->GetComponent<LaunchMono>();
  }
  /// Frames of `dt` virtual seconds until `condition`; bounded by real time, since files and
  /// sockets are real.
  bool Run(const std::function<bool()>& condition, double dt = 1.0 / 30.0, double max_real_seconds = 10.0) {
    // Runs a frame before each check, so at least one frame passes even if the condition already
    // holds. With dt 0 the frames let sockets make progress while the virtual clock stands still.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_real_seconds);
    while (std::chrono::steady_clock::now() < end) {
      Step(1, dt);
      if (condition()) return true;
      // Gives the server thread and the sockets time to work between frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  /// The SDK events sent so far, in order.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const auto& line : log_.Texts(torvo::LogLevel::kLog))
      if (line.starts_with(kEvent)) out.push_back(line.substr(std::string_view(kEvent).size()));
    return out;
  }
  bool Sent(const std::string& event) const {
    auto events = Events();
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  bool HandedOver() const { return world_->FindObject("HitFixManager") != nullptr; }

  torvo::testing::TempDir builtin_;
};

TEST_F(LaunchMonoTest, SilentServerTimesOutEveryTenSecondsOfRealTime) {
  SilentPort port;
  ASSERT_GT(port.port(), 0);
  PointConfigAt(port.port());
  // Game time stands still: the time-out must run on real time.
  world_->time().set_time_scale(0.0f);
  auto launcher = Launcher();
  ASSERT_TRUE(Run([&] { return launcher->_t >= 0; }, 0.0));
  EXPECT_EQ(HotFixWindow::MessageText(), L::Language(1));
  const std::string line = "Vak.LaunchMono.Update:超时10s重连" + ConfigUrl(port.port());

  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Waits without moving the clock, so the connection is known to be open before any of the ten
    // seconds are used.
    ASSERT_TRUE(Run([&] { return port.Accept() == attempt; }, 0.0)) << attempt;
    // Remembers the waiting request, to show that the time-out finishes it and puts a different
    // one in its place.
    auto pending = launcher->_http->Http;
    // 9.9 seconds must not trigger a reconnect, and the further 0.1 completes the ten. The count
    // of log lines goes from attempt - 1 to attempt in that last step.
    Step(1, 9.9);
    EXPECT_EQ(log_.Count(line), static_cast<std::size_t>(attempt - 1));
    Step(1, 0.1);
    EXPECT_EQ(log_.Count(line), static_cast<std::size_t>(attempt));
    EXPECT_NE(launcher->_http->Http, pending);
    EXPECT_TRUE(pending->done());
  }
  EXPECT_FALSE(HandedOver());
}

TEST_F(LaunchMonoTest, RejectedAnswerIsRetriedAtOnceAfterTheLogo) {
  // With this picture in the package the launcher shows the logo panel before it goes on to Init.
  WriteBuiltin("HotFixLogo.png", Png());
  ConfigServer server({R"({"ResVersion":1000010,"ClientVersion":"3"})", kGoodConfig});
  PointConfigAt(server.port());
  auto launcher = Launcher();

  ASSERT_TRUE(Run([] { return HotFixWindow::_sPanelNow() == "Logo"; }));
  ASSERT_NE(LaunchMono::DynamicTexture(), nullptr);
  ASSERT_NE(LaunchMono::DynamicLogo(), nullptr);
  Step(80, 1.0 / 30.0);  // 2.67 s of the 3-second logo
  EXPECT_FALSE(Sent("Init"));

  ASSERT_TRUE(Run([&] { return HandedOver(); }));
  // One refused answer and one accepted; no further request follows the good one.
  EXPECT_EQ(server.requests(), 2);
  const auto errors = log_.Texts(torvo::LogLevel::kError);
  const std::string prefix = "Vak.LaunchMono.ConfigUrl_End:" + ConfigUrl(server.port()) +
                             "\n>" R"({"ResVersion":1000010,"ClientVersion":"3"})" "\n";
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [&](const std::string& e) { return e.starts_with(prefix); }), 1);
  // The second request came from the refusal itself and not from the ten-second time-out.
  EXPECT_EQ(log_.Count("超时10s重连"), 0u);
  // The start event appears once although two requests were made, while the failure and the
  // success are each reported.
  EXPECT_EQ(Events(), (std::vector<std::string>{"SdkRightData", "Init", "logStartGetServerConfig", "logGetServerConfigFail",
                                                "logGetServerConfigSuccess", "checkGameUpdateLog"}));
  EXPECT_EQ(ServerConfig::Resource(), kResource);
  EXPECT_LT(launcher->_t, 0);
}

// A server rejecting every answer for a minute: retried at once, then after growing pauses, with
// the repeated error line collapsed; a junk answer past the size cap fails without being kept.
TEST_F(LaunchMonoTest, FailingConfigurationIsRetriedWithGrowingPauses) {
  // 2 << 20 is 2097152 bytes, twice the limit of 1048576.
  ConfigServer server({std::string(2 << 20, 'x')});  // junk past the 1 MiB cap, every time
  PointConfigAt(server.port());
  auto launcher = Launcher();
  ASSERT_TRUE(Run([&] { return server.requests() >= 2; }, 0.01)) << "the first retry goes at once";
  for (int i = 0; i < 6000; ++i) Step(1, 0.01);  // one minute on the clock
  // The lower bound shows that retries go on, and the upper one that they slow down: retrying at
  // once for a whole minute would make far more than 12 requests.
  EXPECT_GE(server.requests(), 4);
  EXPECT_LE(server.requests(), 12);
  const std::size_t lines = log_.Count("Vak.LaunchMono.ConfigUrl_End:");
  // Fewer error lines than requests, because repeats of the same error are collapsed.
  EXPECT_LT(lines, static_cast<std::size_t>(server.requests()));
  EXPECT_GE(log_.Count("answer larger than 1048576 bytes"), 1u);
  EXPECT_FALSE(HandedOver());
}

TEST_F(LaunchMonoTest, AgreementPanelHoldsTheLaunchUntilAccepted) {
  ConfigServer server({kGoodConfig});
  PointConfigAt(server.port());
  AssetDataPath::isUserAgreement() = true;
  Launcher();

  ASSERT_TRUE(Run([] { return HotFixWindow::_sPanelNow() == "UserAgreementPanel"; }));
  // 30 virtual seconds pass with the panel open, and neither an SDK event nor a request may go out
  // in that time.
  Step(300, 0.1);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(server.requests(), 0);

  // Calls the accept listener directly. It stores the choice and resumes the launch in the same
  // call, as Init has been sent before another frame runs.
  HotFixWindow::OnAgreement(nullptr);
  EXPECT_EQ(world_->preferences().GetInt("UserAgreement"), 1);
  EXPECT_TRUE(Sent("Init"));
  ASSERT_TRUE(Run([&] { return HandedOver(); }));
}

TEST_F(LaunchMonoTest, StoredAgreementSkipsThePanel) {
  ConfigServer server({kGoodConfig});
  PointConfigAt(server.port());
  AssetDataPath::isUserAgreement() = true;
  // Stored before the launcher is made, as if a former run had accepted the agreement.
  world_->preferences().SetInt("UserAgreement", 1);
  Launcher();
  ASSERT_TRUE(Run([&] { return HandedOver(); }));
  // Also holds when no panel is current, since an empty optional differs from any name.
  EXPECT_NE(HotFixWindow::_sPanelNow(), "UserAgreementPanel");
}

TEST_F(LaunchMonoTest, DavuVar2IvaWaitsForSdkInitSuccess) {
  ConfigServer server({kGoodConfig});
  PointConfigAt(server.port());
  // With this SDK folder, sending Init is not enough: the launcher waits for the SDK to report
  // back before it asks for the configuration.
  AssetDataPath::SdkDir() = "DavuVar2Iva";
  auto launcher = Launcher();
  ASSERT_TRUE(Run([&] { return Sent("Init"); }));
  auto sdk = SDKManager::GetInstance();
  // An unrelated event must neither release the wait nor count as ready, even after 30 virtual
  // seconds.
  sdk->JavaEvent("SomethingElse");
  Step(300, 0.1);
  EXPECT_FALSE(Sent("logStartGetServerConfig"));
  EXPECT_FALSE(launcher->sdkReady());

  sdk->JavaEvent("SDKInitSuccess");
  EXPECT_FALSE(sdk->CallBack);  // the launcher's listener removed itself
  ASSERT_TRUE(Run([&] { return HandedOver(); }));
  EXPECT_TRUE(Sent("logStartGetServerConfig"));
}

TEST_F(LaunchMonoTest, MissingAppConfigEndsTheLaunchWithoutARequest) {
  // Takes away the file with plat_id and ditch_id, which the request's address is made from.
  ASSERT_TRUE(torvo::files::Delete((builtin_ / "AppConfig").string()));
  ConfigServer server({kGoodConfig});
  PointConfigAt(server.port());
  auto launcher = Launcher();
  ASSERT_TRUE(Run([&] { return log_.Contains("Vak.LaunchMono.RightUI:"); }));
  // Runs on for 30 frames after the error, so that a late request or hand-over would be noticed.
  Step(30);
  EXPECT_LT(launcher->_t, 0);
  EXPECT_EQ(server.requests(), 0);
  EXPECT_FALSE(HandedOver());
}

TEST_F(LaunchMonoTest, PauseIsForwardedAndASecondLauncherDoesNothing) {
  // A server that never answers keeps the first launcher at its configuration request while the
  // pause calls are tested.
  SilentPort port;
  PointConfigAt(port.port());
  auto first = Launcher();
  ASSERT_TRUE(Run([&] { return first->_t >= 0; }, 0.0));
  std::vector<std::string> seen;
  auto sdk = SDKManager::GetInstance();
  // Replaces the listener with one that records into a local vector. The events arrive inside
  // SetPaused itself, as no frame is run before they are compared.
  sdk->CallBack = [&seen](const std::string& s) { seen.push_back(s); };
  world_->SetPaused(true);
  world_->SetPaused(false);
  EXPECT_EQ(seen, (std::vector<std::string>{"OnApplicationPause,1", "OnApplicationPause,0"}));
  sdk->CallBack = nullptr;
  world_->SetPaused(true);  // no listener: nothing to call

  auto second = Launcher();
  Step(5);
  // The second launcher makes no request object of its own, so there is no second configuration
  // request beside the first one's.
  EXPECT_EQ(second->_http, nullptr);
  EXPECT_LT(second->_t, 0);
}

}  // namespace
