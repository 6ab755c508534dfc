/*
 * Tests that the voice manager hands its calls to a replaceable backend, and that its login state
 * decides which calls pass. The recording backend turns the calls it overrides into lines of text,
 * so one comparison at the end checks both arguments and order. Login opens the way and LoginOut
 * closes it again. The manager is one per process, so the fixture releases it after each test.
 */
#include <gtest/gtest.h>

#include "launch/shell_services.h"
#include "platform/voice_chat_manager.h"

namespace {

// A backend that records what reaches it and answers true.
class RecordingBackend : public RealTimeBase {
 public:
  std::vector<std::string> calls;
  bool Login(const std::string& appID, const std::string&, const std::string& openID,
             EventUtils::EventWithString callBack, int regionID) override {
    calls.push_back("Login " + appID + " " + openID + " " + std::to_string(regionID));
    // Kept so that the test can raise an event later, as a real voice service would.
    Callback = std::move(callBack);
    // The test expects true from the manager's Login all the same, so the manager's answer is not
    // simply the backend's.
    return false;
  }
  bool OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor, int msTimeout) override {
    // std::to_string writes a bool as a number, so an anchor of true appears as "1" in "OnJoinRoom
    // team r1 1 500".
    calls.push_back("OnJoinRoom " + roomType + " " + roomName + " " + std::to_string(anchor) + " " +
                    std::to_string(msTimeout));
    return true;
  }
  bool SetServerRegion(const std::string& regionId) override {
    calls.push_back("SetServerRegion " + regionId);
    return true;
  }
  bool OnSetMicVolume(int value) override {
    calls.push_back("OnSetMicVolume " + std::to_string(value));
    return true;
  }
  void Poll() override { calls.push_back("Poll"); }
  void Pause() override { calls.push_back("Pause"); }
  void LoginOut() override { calls.push_back("LoginOut"); }
};

class VoiceTest : public ::testing::Test {
 protected:
  ~VoiceTest() override { ShellServices::Release(); }
};

TEST_F(VoiceTest, SingletonAndBaseBackend) {
  VoiceChatManager& voice = VoiceChatManager::GetInstance();
  EXPECT_EQ(&voice, &VoiceChatManager::GetInstance());
  // The manager's constructor is open to callers, but a second instance throws while the first one
  // lives.
  EXPECT_THROW(VoiceChatManager second, std::logic_error);
  // The backend in place from the start refuses these requests, so a game without a voice service
  // gets false and no error.
  EXPECT_FALSE(voice.OnJoinRoom("t", "r", false, 100));
  EXPECT_FALSE(voice.OnQuitRoom("r", 100));
  EXPECT_FALSE(voice.OnOpenMic());
  EXPECT_FALSE(voice.OnOpeSpeake());
  EXPECT_FALSE(voice.GetMicState());
  EXPECT_FALSE(voice.SetServerInfo("eu"));
  EXPECT_TRUE(voice.AddRequsetEvent([](const std::string&) {}));
}

TEST_F(VoiceTest, LoginStateAndForwarding) {
  VoiceChatManager& voice = VoiceChatManager::GetInstance();
  auto backend = std::make_shared<RecordingBackend>();
  voice.RealTimeBase = backend;

  voice.Update();
  voice.Pause();
  EXPECT_TRUE(backend->calls.empty()) << "nothing reaches the backend before Login";

  std::vector<std::string> first, second;
  EXPECT_TRUE(voice.Login("app", "key", "open", [&](const std::string& s) { first.push_back(s); }, 3));
  // A login while one is already active is refused and changes nothing: the first callback stays,
  // and "app2" is missing from the calls compared below.
  EXPECT_FALSE(voice.Login("app2", "key", "open", [&](const std::string& s) { second.push_back(s); }, 4));
  backend->Callback("joined");
  EXPECT_EQ(first, std::vector<std::string>{"joined"});
  EXPECT_TRUE(second.empty());

  EXPECT_TRUE(voice.OnJoinRoom("team", "r1", true, 500));
  EXPECT_TRUE(voice.SetServerInfo("eu"));
  EXPECT_TRUE(voice.OnSetMicVolume(80));
  voice.Update();
  voice.Pause();
  voice.LoginOut();
  // This update comes after LoginOut, so the expected list holds a single Poll, the one from
  // before.
  voice.Update();
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"Login app open 3", "OnJoinRoom team r1 1 500",
                                                      "SetServerRegion eu", "OnSetMicVolume 80", "Poll", "Pause",
                                                      "LoginOut"}));
  // Logging out makes a new login possible, and an empty callback is accepted.
  EXPECT_TRUE(voice.Login("app3", "key", "open", nullptr, 1));
}

}  // namespace
