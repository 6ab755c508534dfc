/*
 * Exercises PostWebRequest against a DevServerProcess and checks what reaches the callbacks, the
 * result fields and the log. The suite writes key, configuration and resource files into a
 * temporary directory and starts one server on them; before a test body runs, the fixture points
 * the static keys and address at that server and clears its faults. Answers cross a real
 * connection, so a test steps frames with Wait until a callback has fired, or with Settle when
 * silence is the expected outcome. The server outlives a single test, so its faults would carry
 * over without that clearing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devserver_process.h"
#include "launch/asset_data_path.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "test_world.h"
#include "torvo/core/component.h"
#include "torvo/files/files.h"
#include "torvo/io/web_request.h"

namespace {

// The server gets these from keys.json and the fixture copies them into PostWebRequest. Both sides
// must hold the same put key, or a put ends with status 3, as PutAnswers shows.
constexpr const char* kPutKey = "put-key-0123456789ab";
constexpr const char* kGetKey = "get-key-0123456789ab";

class PostWebRequestTest : public torvo::testing::WorldTest {
 protected:
  // One server for the suite; each test starts without faults.
  static void SetUpTestSuite() {
    // The directory and its files must exist first, because the server is started with their
    // paths.
    keys_dir_ = std::make_unique<torvo::testing::TempDir>();
    EXPECT_TRUE(torvo::files::WriteFileAtomic(KeysFile(), std::string(R"({"PutKey":")") + kPutKey + R"(","GetKey":")" + kGetKey + "\"}"));
    // In the raw string, ${HTTP} and the JSON escape \/ reach the file unchanged. The server puts
    // its own base address in place of ${HTTP}; the channel address test relies on that.
    EXPECT_TRUE(torvo::files::WriteFileAtomic(*keys_dir_ / "sc.json",
                               std::string(R"({"ResVersion":"1000012","ClientVersion":"3","PostWebRequestURL":"${HTTP}\/putget?"})")));
    torvo::files::CreateFolders(*keys_dir_ / "res");
    EXPECT_TRUE(torvo::files::WriteFileAtomic(*keys_dir_ / "res" / "big.bin", std::string(4096, 'x')));
    server_ = std::make_unique<DevServerProcess>(std::vector<std::string>{
        "--keys", KeysFile(), "--server-config", (*keys_dir_ / "sc.json").string(), "--resources",
        (*keys_dir_ / "res").string()});
  }
  static void TearDownTestSuite() {
    // The server object goes before the directory whose files it was started on.
    server_.reset();
    keys_dir_.reset();
  }
  static std::string KeysFile() { return (*keys_dir_ / "keys.json").string(); }

  // The keys and the address are static state that a test may overwrite, as PutAnswers does with
  // the put key, so they are set again for each test.
  PostWebRequestTest() : server(*server_) {
    PostWebRequest::PutKey() = kPutKey;
    PostWebRequest::GetKey() = kGetKey;
    ServerConfig::PostWebRequestURL() = server.base() + "/putget?";
    // Without a running server the fault request could not be answered. The test bodies check ok()
    // themselves and stop there.
    if (server.ok()) Fault("clear=1");
  }
  ~PostWebRequestTest() override { ShellServices::Release(); }

  // Sets a fault of the running server through its control address.
  void Fault(const std::string& query) {
    auto request = torvo::WebRequest::Get(server.base() + "/__fault?" + query);
    // A failed ASSERT returns from Fault alone; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(Wait([&] { return request->done(); }));
    ASSERT_EQ(request->text(), "ok") << request->error();
  }

  // Frames on the virtual clock until `condition` holds, bounded by 10 s of real time: the
  // answers come from a real server.
  bool Wait(const std::function<bool()>& condition) {
    // The condition is tested before the deadline, so one that already holds returns true without
    // a frame being stepped.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Frames for `ms` of real time, for requests whose callbacks must not come.
  void Settle(int ms) {
    // There is no early exit: the full time passes, so a late callback has its chance to arrive
    // and be noticed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static inline std::unique_ptr<torvo::testing::TempDir> keys_dir_;
  static inline std::unique_ptr<DevServerProcess> server_;
  DevServerProcess& server;
};

TEST_F(PostWebRequestTest, PutThenGetRoundTrip) {
  ASSERT_TRUE(server.ok());
  auto http = std::make_shared<PostWebRequest>();
  std::optional<int> put_status;
  // The five bytes are stored under the name u-1, which the first get below reads back.
  http->OnPut({'H', 'e', 'l', 'l', 'o'}, "u-1", [&](int s) { put_status = s; });
  ASSERT_TRUE(Wait([&] { return put_status.has_value(); }));
  EXPECT_EQ(*put_status, 0);
  EXPECT_FALSE(log_.Contains("OnAsyncPut"));

  std::optional<int> get_status;
  std::vector<std::uint8_t> got;
  http->OnGet("u-1", [&](int s, const std::vector<std::uint8_t>& b) {
    get_status = s;
    got = b;
  });
  ASSERT_TRUE(Wait([&] { return get_status.has_value(); }));
  EXPECT_EQ(*get_status, 0);
  EXPECT_EQ(std::string(got.begin(), got.end()), "Hello");

  // A leftover status would end the next Wait at once, and the byte left in got shows that the
  // callback really delivers an empty vector with status 2 for an unknown name.
  get_status.reset();
  got = {1};
  http->OnGet("nothing-here", [&](int s, const std::vector<std::uint8_t>& b) {
    get_status = s;
    got = b;
  });
  ASSERT_TRUE(Wait([&] { return get_status.has_value(); }));
  EXPECT_EQ(*get_status, 2);
  EXPECT_TRUE(got.empty());
}

TEST_F(PostWebRequestTest, PutAnswers) {
  ASSERT_TRUE(server.ok());
  auto http = std::make_shared<PostWebRequest>();
  // Sends one put and returns its status. A put that gets no answer gives -1, which differs from
  // the statuses expected below.
  auto put = [&] {
    std::optional<int> status;
    http->OnPut({1, 2, 3}, "u-2", [&](int s) { status = s; });
    EXPECT_TRUE(Wait([&] { return status.has_value(); }));
    return status.value_or(-1);
  };
  // The wrong key is as long as the real one, 20 characters, so it is the signature that the
  // server turns down, with status 3 and a logged reason.
  PostWebRequest::PutKey() = "not-the-servers-key!";
  EXPECT_EQ(put(), 3);
  EXPECT_EQ(log_.Count(">服端bug报3,text=3,bad sign"), 1u);

  // An empty answer with HTTP status 200 and an HTTP error both end in status 1. Over all the puts
  // of this test the error line below is logged once.
  Fault("prefix=/putget&status=200&body=");
  EXPECT_EQ(put(), 1);
  Fault("prefix=/putget&status=503");
  EXPECT_EQ(put(), 1);
  EXPECT_EQ(log_.Count("Vak.PostWebRequest.OnAsyncPut.error:" + *ServerConfig::PostWebRequestURL() + "action=put&md5="), 1u);
}

TEST_F(PostWebRequestTest, GetAnswerWithMiddleTextAndBadPayload) {
  ASSERT_TRUE(server.ok());
  auto http = std::make_shared<PostWebRequest>();
  // %3D is a URL-encoded equals sign, so the body is "0,whatever,SGVsbG8=". The first part is the
  // status, the last is the Base64 of Hello, and the text between has no effect on either.
  Fault("prefix=/putget&status=200&body=0,whatever,SGVsbG8%3D");
  std::optional<int> status;
  std::vector<std::uint8_t> got;
  http->OnGet("x", [&](int s, const std::vector<std::uint8_t>& b) {
    status = s;
    got = b;
  });
  ASSERT_TRUE(Wait([&] { return status.has_value(); }));
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(std::string(got.begin(), got.end()), "Hello");

  // Without its padding the payload has 7 characters, not a multiple of four, and is refused. The
  // refusal is logged and no callback comes, so the test settles instead of waiting.
  Fault("prefix=/putget&status=200&body=0,m,SGVsbG8");
  status.reset();
  http->OnGet("x", [&](int s, const std::vector<std::uint8_t>&) { status = s; });
  Settle(300);
  EXPECT_FALSE(status.has_value());
  EXPECT_TRUE(log_.Contains("payload is not Base64"));
}

TEST_F(PostWebRequestTest, GeneralRequestVariants) {
  ASSERT_TRUE(server.ok());
  auto http = std::make_shared<PostWebRequest>();
  std::string echo = server.base() + "/__echo";
  auto run = [&](auto&& start) {
    std::optional<std::string> result;
    start([&](const std::string& s) { result = s; });
    EXPECT_TRUE(Wait([&] { return result.has_value(); }));
    return result.value_or("<none>");
  };

  // With an empty third argument the request goes out as a GET, even though a body is given.
  std::string get = run([&](auto cb) { http->PostWebForStr(echo, "{\"a\":1}", "", cb); });
  EXPECT_TRUE(get.starts_with("GET /__echo")) << get;

  // With a body present, the third argument is a list of header names and values in turn. A
  // full-width comma inside a value becomes a plain one, so "a，b，c" is sent as "a,b,c", and the
  // last name, which has no value, is dropped.
  std::string headers = run([&](auto cb) { http->PostWebForStr(echo, "{\"a\":1}", "X-List,a，b，c,X-Two,2,odd", cb); });
  EXPECT_TRUE(headers.starts_with("POST /__echo")) << headers;
  EXPECT_NE(headers.find("X-List: a,b,c\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("X-Two: 2\n"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("odd"), std::string::npos);
  EXPECT_TRUE(headers.ends_with("body={\"a\":1}")) << headers;

  // A leading "form" turns the rest into a URL-encoded body. Here the full-width comma is kept and
  // encoded as %EF%BC%8C, and the name k may occur twice.
  std::string form = run([&](auto cb) { http->PostWebForStr(echo, "", "form,k,v，1,k,v2", cb); });
  EXPECT_TRUE(form.ends_with("body=k=v%EF%BC%8C1&k=v2")) << form;

  // Without a body and without "form", the pairs become form fields, and the full-width comma
  // turns into a plain one, encoded as %2C.
  std::string fields = run([&](auto cb) { http->PostWebForStr(echo, "", "k,v，1,j,2", cb); });
  EXPECT_TRUE(fields.ends_with("body=k=v%2C1&j=2")) << fields;

  // An HTTP failure still calls back, with the error text in place of the answer.
  std::string failed = run([&](auto cb) { http->PostWebForStr(server.base() + "/missing", "", "", cb); });
  EXPECT_NE(failed.find("404"), std::string::npos) << failed;
}

TEST_F(PostWebRequestTest, RefusedRequestsGiveNoCallback) {
  ASSERT_TRUE(server.ok());
  auto http = std::make_shared<PostWebRequest>();
  int calls = 0;
  // A repeated name is refused in field mode, unlike in the "form" mode above.
  http->PostWebForStr(server.base() + "/__echo", "", "k,1,k,2", [&](const std::string&) { ++calls; });
  // The body makes this pair a header, and its line break would otherwise start a second header
  // line.
  http->PostWebForStr(server.base() + "/__echo", "{}", "X-Bad,a\r\nInjected: 1", [&](const std::string&) { ++calls; });
  Settle(100);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log_.Contains("the field k is given twice"));
  EXPECT_TRUE(log_.Contains("a header holds a line break"));
}

TEST_F(PostWebRequestTest, ClosedObjectsDeliverNothing) {
  ASSERT_TRUE(server.ok());
  // Closed while the request runs.
  auto http = std::make_shared<PostWebRequest>();
  int calls = 0;
  // The delay keeps the echo request running well past OnDestroy, and the 400 ms of settling
  // outlast it, so a callback that survived the closing would be counted.
  Fault("prefix=/__echo&delay=200");
  http->PostWebForStr(server.base() + "/__echo", "", "", [&](const std::string&) { ++calls; });
  http->OnPut({1}, "u-3", [&](int) { ++calls; });
  http->OnDestroy();
  Settle(400);
  bool photo = false;
  http->OnPhotoInspect({}, "", [&](int) { photo = true; });
  EXPECT_FALSE(photo);

  // Closed by serving a plain fetch first; also an object that is released at once.
  auto fetch = std::make_shared<PostWebRequest>();
  // The put that follows is made on an object already closed by GetIn, so its callback must stay
  // silent.
  fetch->GetIn(server.base() + "/missing", 0);
  fetch->OnPut({1}, "u-4", [&](int) { ++calls; });
  // The temporary pointer dies at the end of this statement, before a frame has been stepped.
  std::make_shared<PostWebRequest>()->OnGet("u-4", [&](int, const std::vector<std::uint8_t>&) { ++calls; });
  Settle(200);
  EXPECT_EQ(calls, 0);

  auto open = std::make_shared<PostWebRequest>();
  int inspected = -1;
  // An open object answers inside the call itself, so no Wait is needed; this is the counterpart
  // to the closed object above.
  open->OnPhotoInspect({}, "", [&](int r) { inspected = r; });
  EXPECT_EQ(inspected, 0);
}

TEST_F(PostWebRequestTest, PlainFetchModes) {
  ASSERT_TRUE(server.ok());
  auto host = world_->CreateObject("fetcher")->AddComponent<torvo::Component>();
  auto http = std::make_shared<PostWebRequest>();
  std::string file = (*keys_dir_ / "keys.json").string();

  // Mode 1 puts the bytes in data and leaves text unset. A plain file path works without a scheme.
  auto task = host->StartTask(http->Get(file, 1));
  ASSERT_TRUE(Wait([&] { return task.done(); }));
  ASSERT_TRUE(http->data.has_value());
  EXPECT_FALSE(http->error.has_value());
  EXPECT_FALSE(http->text.has_value());
  EXPECT_EQ(http->data->front(), '{');

  // The same object is used again, so the missing data also shows that the earlier result was
  // dropped.
  task = host->StartTask(http->Get((*keys_dir_ / "missing.bin").string(), 1));
  ASSERT_TRUE(Wait([&] { return task.done(); }));
  EXPECT_FALSE(http->data.has_value());
  ASSERT_TRUE(http->error.has_value());
  EXPECT_FALSE(http->error->empty());

  task = host->StartTask(http->Get("file://" + file, 7));
  ASSERT_TRUE(Wait([&] { return task.done(); }));
  ASSERT_TRUE(http->text.has_value());
  EXPECT_TRUE(http->text->starts_with("{\"PutKey\""));
  EXPECT_EQ(http->Http, nullptr);
}

TEST_F(PostWebRequestTest, ServerConfigurationFromTheChannelAddress) {
  ASSERT_TRUE(server.ok());
  // Channel status 5 selects row 3 of the channel addresses, so that is the one row pointed at the
  // server.
  AssetDataPath::ChannelStatus() = 5;
  ServerConfig::ChannelUrls()[3] = server.base();
  auto host = world_->CreateObject("launcher")->AddComponent<torvo::Component>();
  auto http = std::make_shared<PostWebRequest>();
  auto task = host->StartTask(http->Get(ServerConfig::SeverConfigUrl(), 0));
  ASSERT_TRUE(Wait([&] { return task.done(); }));
  ASSERT_TRUE(http->text.has_value()) << http->error.value_or("");
  ASSERT_TRUE(ServerConfig::ReadServerConfig(*http->text));
  EXPECT_EQ(ServerConfig::ResVersion(), 1000012);
  EXPECT_EQ(ServerConfig::PostWebRequestURL(), server.base() + "/putget?");
}

TEST_F(PostWebRequestTest, TransportFaultsOfAPlainFetch) {
  ASSERT_TRUE(server.ok());
  auto host = world_->CreateObject("fetcher")->AddComponent<torvo::Component>();
  auto http = std::make_shared<PostWebRequest>();
  auto fetch = [&] {
    auto task = host->StartTask(http->Get(server.base() + "/big.bin", 1));
    EXPECT_TRUE(Wait([&] { return task.done(); }));
  };
  fetch();
  ASSERT_TRUE(http->data.has_value()) << http->error.value_or("");
  EXPECT_EQ(http->data->size(), 4096u);
  // The object still holds 4096 bytes from the fetch before, so each fault must both clear data
  // and set an error; a body cut short does not leave partial bytes behind.
  for (const char* fault : {"prefix=/big&truncate=100", "prefix=/big&close=1", "prefix=/big&status=500"}) {
    Fault(fault);
    fetch();
    EXPECT_FALSE(http->data.has_value()) << fault;
    EXPECT_TRUE(http->error.has_value() && !http->error->empty()) << fault;
  }
}

}  // namespace
