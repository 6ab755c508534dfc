// Web requests against a local HTTP server, pumped by World::Step.

#include <gtest/gtest.h>

#include "torvo/core/component.h"
#include "torvo/core/task.h"
#include "web_test_support.h"

namespace torvo::testing {
namespace {

// Each test gets its own plain HTTP server, started in the constructor, and Url builds addresses
// from the port that StartServer returned. The requests advance only while the world is stepped,
// which Pump does until the request is done.
class WebHttpTest : public WebTest {
 protected:
  WebHttpTest() : port_(StartServer(std::make_unique<httplib::Server>())) {}
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port_;
};

TEST_F(WebHttpTest, GetTextWithStatusAndHeaders) {
  auto request = WebRequest::Get(Url("/text"));
  EXPECT_FALSE(request->done());
  ASSERT_TRUE(Pump(request));
  EXPECT_TRUE(request->ok()) << request->error();
  EXPECT_EQ(request->status_code(), 200);
  EXPECT_EQ(request->text(), "hello, world");
  EXPECT_EQ(request->response_header("x-reply"), "yes");
  // A header the server did not send reads as empty text, not as an error.
  EXPECT_EQ(request->response_header("X-Absent"), "");
  EXPECT_FLOAT_EQ(request->download_progress(), 1.0f);
}

TEST_F(WebHttpTest, GetBytesKeepsEveryByte) {
  auto request = WebRequest::Get(Url("/bytes"));
  ASSERT_TRUE(Pump(request));
  ASSERT_TRUE(request->ok()) << request->error();
  auto bytes = request->bytes();
  ASSERT_EQ(bytes.size(), 512u);
  // The 512 bytes run through 0 to 255 twice, since i & 0xff starts over at 256. This covers zero
  // bytes and line breaks, which text handling could drop or change.
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], i & 0xff) << i;
}

TEST_F(WebHttpTest, PostFormKeepsRepeatedNamesInOrder) {
  WebRequestDesc desc;
  desc.url = Url("/echo");
  desc.method = WebMethod::kPost;
  // The name "a" appears twice around "b", so sorting or merging the fields would change the body.
  // In the value a space becomes +, and the characters &, = and the comma become %26, %3D and %2C;
  // otherwise they could be read as form syntax.
  desc.form = {{"a", "1"}, {"b", "x y&z=,"}, {"a", "2"}};
  auto request = WebRequest::Send(desc);
  ASSERT_TRUE(Pump(request));
  ASSERT_TRUE(request->ok()) << request->error();
  SeenRequest seen = Seen();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, "a=1&b=x+y%26z%3D%2C&a=2");
  EXPECT_EQ(HeaderOf(seen, "Content-Type"), "application/x-www-form-urlencoded");
  // Entries with equal names keep their order in the range, so this shows the server also received
  // 1 before 2.
  auto [first, last] = seen.params.equal_range("a");
  std::vector<std::string> values;
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(seen.params.find("b")->second, "x y&z=,");
}

TEST_F(WebHttpTest, RawPostAndPutSendBodyAndHeaders) {
  struct Case {
    WebMethod method;
    const char* verb;
  };
  for (Case c : {Case{WebMethod::kPost, "POST"}, Case{WebMethod::kPut, "PUT"}}) {
    WebRequestDesc desc;
    desc.url = Url("/echo");
    desc.method = c.method;
    // Seven characters of JSON, a zero byte and "tail" make 12, so a body treated as a C string
    // would arrive cut short.
    desc.body = std::string("{\"k\":1}\0tail", 12);
    desc.headers = {{"Content-Type", "application/json"}, {"X-Sign", "a,b,c"}};
    auto request = WebRequest::Send(desc);
    ASSERT_TRUE(Pump(request));
    ASSERT_TRUE(request->ok()) << c.verb << ": " << request->error();
    // The echo reply is the verb, a colon and the body as received, which shows both what was sent
    // and that the reply came back whole.
    EXPECT_EQ(request->text(), std::string(c.verb) + ":" + desc.body);
    SeenRequest seen = Seen();
    EXPECT_EQ(seen.method, c.verb);
    EXPECT_EQ(HeaderOf(seen, "Content-Type"), "application/json");
    EXPECT_EQ(HeaderOf(seen, "X-Sign"), "a,b,c");
  }
}

TEST_F(WebHttpTest, GetSendsNoBody) {
  WebRequestDesc desc;
  desc.url = Url("/echo");
  // The method is left at its default, GET, for which a body is dropped without an error; the echo
  // then ends right after the colon.
  desc.body = "ignored";
  auto request = WebRequest::Send(desc);
  ASSERT_TRUE(Pump(request));
  EXPECT_EQ(request->text(), "GET:");
}

TEST_F(WebHttpTest, ErrorStatusIsAnErrorWithTheBodyKept) {
  auto request = WebRequest::Get(Url("/missing"));
  ASSERT_TRUE(Pump(request));
  EXPECT_FALSE(request->ok());
  // For an HTTP error the message is the status line, while the code and the body stay readable,
  // so callers can still use an explanation sent by the server.
  EXPECT_EQ(request->error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(request->status_code(), 404);
  EXPECT_EQ(request->text(), "no such thing");
}

TEST_F(WebHttpTest, RefusedConnectionIsAnErrorWithoutData) {
  auto request = WebRequest::Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/text");
  ASSERT_TRUE(Pump(request));
  EXPECT_FALSE(request->ok());
  EXPECT_NE(request->error().find("Couldn't connect"), std::string::npos) << request->error();
  // No response arrived, so the status code stays 0. That tells a failed connection apart from an
  // HTTP error status.
  EXPECT_EQ(request->status_code(), 0);
  EXPECT_TRUE(request->text().empty());
}

TEST_F(WebHttpTest, HeaderWithLineBreakIsRefusedAndNothingSent) {
  // A carriage return, a line feed or a zero byte is refused in the value, and a carriage return
  // in the name as well. Sent as it stands, the first value would add a header line of its own.
  const std::pair<std::string, std::string> bad[] = {
      {"X-A", "v\r\nX-Injected: 1"}, {"X-A", "v\nX"}, {"X-A\r", "v"}, {"X-A", std::string("v\0X", 3)}};
  for (const auto& header : bad) {
    WebRequestDesc desc;
    desc.url = Url("/echo");
    desc.headers = {{"X-Good", "1"}, header};
    auto request = WebRequest::Send(desc);
    // The refusal happens inside Send: the request is done before any frame has passed.
    EXPECT_TRUE(request->done());
    EXPECT_FALSE(request->error().empty());
  }
  auto probe = WebRequest::Get(Url("/text"));
  ASSERT_TRUE(Pump(probe));
  // The count of one is the probe alone, which proves that none of the four refused requests
  // reached the server, not even with its good header.
  EXPECT_EQ(RequestCount(), 1);
}

TEST_F(WebHttpTest, TimeOutAndAbortEndASlowRequest) {
  WebRequestDesc desc;
  desc.url = Url("/slow");
  desc.timeout_seconds = 0.2;
  auto timed = WebRequest::Send(desc);
  auto aborted = WebRequest::Get(Url("/slow"));
  // One frame passes before the abort, so it hits a request that has been given a chance to start.
  // Abort then takes effect at once, without another frame, while the timed request needs pumping
  // until its 0.2 s limit runs out.
  Step();
  aborted->Abort();
  EXPECT_TRUE(aborted->done());
  EXPECT_EQ(aborted->error(), "aborted");
  ASSERT_TRUE(Pump(timed));
  EXPECT_NE(timed->error().find("timed out"), std::string::npos) << timed->error();
  EXPECT_TRUE(aborted->text().empty());
}

TEST_F(WebHttpTest, ProgressFollowsTheBody) {
  auto request = WebRequest::Get(Url("/partial"));
  EXPECT_FLOAT_EQ(request->download_progress(), 0.0f);
  // The server holds back the rest of the body until Release, so the request can be observed
  // half-way: 500 of 1000 bytes is a progress of 0.5.
  ASSERT_TRUE(PumpUntil([&] { return request->downloaded_bytes() >= 500; }));
  EXPECT_FALSE(request->done());
  EXPECT_FLOAT_EQ(request->download_progress(), 0.5f);
  Release();
  ASSERT_TRUE(Pump(request));
  EXPECT_EQ(request->text(), std::string(1000, 'x'));
  EXPECT_FLOAT_EQ(request->download_progress(), 1.0f);
}

// Fetches its address in a task and stores the outcome. The address must be set before OnStart
// runs, since the task reads it in its first step.
class Fetcher : public Component {
 public:
  std::string url;
  std::string result;
  Task Fetch() {
    auto request = WebRequest::Get(url);
    co_await request;
    // A failure also leaves non-empty text, so the waiting test ends with a readable mismatch
    // instead of running out its wait.
    result = request->ok() ? request->text() : "error: " + request->error();
  }
  void OnStart() override { StartTask(Fetch()); }
};

TEST_F(WebHttpTest, StagedTaskAwaitsARequest) {
  auto fetcher = world_->CreateObject("fetcher")->AddComponent<Fetcher>();
  fetcher->url = Url("/text");
  ASSERT_TRUE(PumpUntil([&] { return !fetcher->result.empty(); }));
  EXPECT_EQ(fetcher->result, "hello, world");
}

TEST_F(WebHttpTest, DriverFollowsTheLiveWorld) {
  auto running = WebRequest::Get(Url("/slow"));
  Step();
  // Destroying the world aborts the request still in progress, so nobody is left waiting for a
  // frame that will not come.
  world_.reset();
  EXPECT_TRUE(running->done());
  EXPECT_EQ(running->error(), "aborted");

  // With no world to drive it, a request ends immediately as a failure instead of staying pending.
  auto orphan = WebRequest::Get(Url("/text"));
  EXPECT_TRUE(orphan->done());
  EXPECT_FALSE(orphan->ok());

  // Requests work again once a new world exists, so nothing from the destroyed one may be left
  // attached to the driver.
  world_ = std::make_unique<World>(clock_);
  auto next = WebRequest::Get(Url("/text"));
  ASSERT_TRUE(Pump(next));
  EXPECT_EQ(next->text(), "hello, world");
}

}  // namespace
}  // namespace torvo::testing
