// The platform's REST client against a real HTTP server on 127.0.0.1: the key header, DELETE
// and POST, answers, error statuses, targets on other hosts and a missing base address. The key
// must never appear in an error text.
#include "integrations/embedded_host/http_rest_client.hpp"
#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/file_settings.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using integrations::connectors::host::ConnectorError;
using integrations::connectors::host::Value;
using integrations::embedded_host::FileSettings;
using integrations::embedded_host::HttpRestClient;

// The two keys differ so that an assertion can tell which one a request carried: DELETE gets its
// key as the call's argument, while POST uses the one from the settings.
const std::string kDeleteKey = "delete-key-0f3a";
const std::string kApplianceKey = "appliance-key-9c1d";

// Copies of the request parts that the tests compare. The handler fills them in, so they stay
// valid after httplib has dropped its own request object.
struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string authorization;
  std::string content_type;
  std::string body;
};

// Answers every DELETE and POST with the answer planned for its path, or 200 {"ok": true}.
class PlatformServer {
 public:
  // The port is bound before the thread starts, so port_ is written once by the constructing
  // thread and base() is usable as soon as the constructor returns.
  PlatformServer() {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      // httplib calls the handler on its own threads while the test thread uses plan() and
      // received(), so the lock covers both containers for the whole handler.
      std::lock_guard lock(mutex_);
      // get_header_value gives an empty string for a header that was not sent, so an absent
      // Authorization header is recorded as "".
      received_.push_back({request.method, request.path, request.get_header_value("Authorization"),
                           request.get_header_value("Content-Type"), request.body});
      const auto planned = answers_.find(request.path);
      if (planned == answers_.end()) {
        response.set_content(R"({"ok": true})", "application/json");
        return;
      }
      response.status = planned->second.first;
      response.set_content(planned->second.second, "application/json");
    };
    // The pattern matches every path. Only DELETE and POST have a handler, so a request with
    // another verb leaves no entry in received_.
    server_.Delete(".*", handler);
    server_.Post(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop() is called, so it needs a thread of its own.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing until the server runs, so wait for it before a test may end.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~PlatformServer() {
    // stop() makes listen_after_bind return, which lets join() finish. Joining first would wait
    // forever, and destroying a thread that was not joined would end the process.
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void plan(const std::string& path, int status, std::string body) {
    // A second plan for the same path replaces the first, which lets a loop reuse one path with a
    // new answer on each pass.
    std::lock_guard lock(mutex_);
    answers_[path] = {status, std::move(body)};
  }
  // Returns a copy made under the lock, so a test can walk through it while the server is still
  // running.
  std::vector<ReceivedRequest> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
  std::map<std::string, std::pair<int, std::string>> answers_;
};

// A port of 127.0.0.1 that was free a moment ago and on which nothing listens.
int unused_port() {
  // The socket is bound but never put into the listening state, and closing it gives the port
  // back. A later connection to that port is therefore refused instead of being left waiting.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel to choose a free port; getsockname below reads back which one it took.
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Each test gets its own server, settings and client, so planned answers, received requests and
// changed settings do not leak between tests.
class HttpRestClientTest : public ::testing::Test {
 protected:
  // server_ must already be listening here, because base() needs its port. Tests change settings_
  // after client_ is built and expect the next request to follow, so the client has to read the
  // settings per request.
  HttpRestClientTest()
      : settings_(
            Value{{"PLATFORM_BASE_URL", server_.base()}, {"APPLIANCE_PUBLIC_KEY", kApplianceKey}}),
        client_(settings_) {}

  // The error text of a call that must fail; it must not carry either key.
  std::string failure_of(const Value& target, const std::string& verb, const Value& argument) {
    // Only ConnectorError is caught. An exception of another type leaves this function and fails
    // the test.
    try {
      client_.make_request(target, verb, argument);
    } catch (const ConnectorError& error) {
      const std::string text = error.what();
      // EXPECT is used because Google Test's ASSERT macros return without a value, which a
      // function returning a string cannot do.
      EXPECT_EQ(text.find(kDeleteKey), std::string::npos) << text;
      EXPECT_EQ(text.find(kApplianceKey), std::string::npos) << text;
      return text;
    }
    ADD_FAILURE() << "no ConnectorError for " << verb << " " << target.dump();
    return "";
  }

  // The order of these members matters: settings_ is built from the server's address and client_
  // from settings_. Destruction runs the other way, so the server stops last.
  PlatformServer server_;
  FileSettings settings_;
  HttpRestClient client_;
};

TEST_F(HttpRestClientTest, DeleteSendsTheGivenKeyAndReturnsTheParsedAnswer) {
  // For DELETE the third argument is the key itself, not a body.
  const Value answer = client_.make_request("/api/3/playbook_collections/7", "DELETE", kDeleteKey);
  EXPECT_EQ(answer, Value({{"ok", true}}));
  const auto received = server_.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "DELETE");
  EXPECT_EQ(received[0].path, "/api/3/playbook_collections/7");
  EXPECT_EQ(received[0].authorization, "ApiKey " + kDeleteKey);
}

TEST_F(HttpRestClientTest, PostSendsTheJsonBodyWithTheApplianceKey) {
  // For POST the third argument is the body, and the key comes from the APPLIANCE_PUBLIC_KEY
  // setting.
  const Value body = {{"commandId", "connector-remove"}, {"command", {{"name", "x"}}}};
  client_.make_request("/api/auth/clustercommand/", "POST", body);
  const auto received = server_.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/api/auth/clustercommand/");
  EXPECT_EQ(received[0].authorization, "ApiKey " + kApplianceKey);
  EXPECT_EQ(received[0].content_type, "application/json");
  // The body is compared after parsing, so spacing and the order of members do not matter.
  EXPECT_EQ(Value::parse(received[0].body), body);
}

TEST_F(HttpRestClientTest, AnEmptyKeySendsNoAuthorizationHeader) {
  // The two verbs lose their key in different ways: POST through an empty setting, DELETE through
  // a null argument. Neither may send a bare "ApiKey " prefix.
  settings_.set("APPLIANCE_PUBLIC_KEY", "");
  client_.make_request("/a", "POST", Value::object());
  client_.make_request("/b", "DELETE", nullptr);
  for (const auto& request : server_.received())
    EXPECT_EQ(request.authorization, "") << request.path;
}

TEST_F(HttpRestClientTest, ReturnsJsonTextOrNoneByTheAnswerBody) {
  // A JSON body comes back parsed, a body that is not JSON comes back as plain text, and an empty
  // body becomes null and not an empty string.
  const std::vector<std::pair<std::string, Value>> cases{
      {R"([1, "two"])", Value::array({1, "two"})},
      {"queued for removal", "queued for removal"},
      {"", nullptr},
  };
  for (const auto& [body, expected] : cases) {
    server_.plan("/answer", 200, body);
    EXPECT_EQ(client_.make_request("/answer", "DELETE", kDeleteKey), expected) << body;
  }
}

TEST_F(HttpRestClientTest, JoinsPathsToTheBaseAndAcceptsFullUrlsOfTheBaseHost) {
  // The base has both a path and a trailing slash, so "/platform/" and "/api/3/images/1" must join
  // with one slash, and "api/3/images/2" must get one too.
  settings_.set("PLATFORM_BASE_URL", server_.base() + "/platform/");
  // Relative targets are placed under /platform. Full URLs keep their own path, and their scheme
  // may be in capitals.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/api/3/images/1", "/platform/api/3/images/1"},
      {"api/3/images/2", "/platform/api/3/images/2"},
      {server_.base() + "/api/3/images/3", "/api/3/images/3"},
      {"HTTP://127.0.0.1:" + std::to_string(server_.port()) + "/api/3/images/4", "/api/3/images/4"},
  };
  for (const auto& [target, path] : cases) client_.make_request(target, "DELETE", kDeleteKey);
  const auto received = server_.received();
  ASSERT_EQ(received.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(received[i].path, cases[i].second) << cases[i].first;
    EXPECT_EQ(received[i].authorization, "ApiKey " + kDeleteKey);
  }
}

TEST_F(HttpRestClientTest, AnErrorStatusNamesVerbTargetAndStatus) {
  // One answer has a JSON detail and the other an empty body; the error text is the same in form
  // for both and leaves the detail out.
  server_.plan("/api/3/playbook_collections/9", 404, R"({"detail": "not found"})");
  server_.plan("/api/auth/clustercommand/", 500, "");
  EXPECT_EQ(failure_of("/api/3/playbook_collections/9", "DELETE", kDeleteKey),
            "DELETE /api/3/playbook_collections/9 failed with HTTP status 404");
  EXPECT_EQ(failure_of("/api/auth/clustercommand/", "POST", Value::object()),
            "POST /api/auth/clustercommand/ failed with HTTP status 500");
}

TEST_F(HttpRestClientTest, RefusesTargetsOffTheBaseAddressWithoutSendingAnything) {
  const std::string port = std::to_string(server_.port());
  // Each target differs from the base in host, port or scheme. With the server on port 40000 the
  // second one uses 40001, and 65535 falls back to 1 to stay in range. A URL without a port means
  // port 80. In the fifth, everything before "@" is user information, so the real host is
  // platform.example.com.
  const std::vector<std::string> foreign{
      "http://platform.example.com:" + port + "/api/3/x",
      "http://127.0.0.1:" + std::to_string(server_.port() == 65535 ? 1 : server_.port() + 1) + "/x",
      "http://127.0.0.1/x",
      "https://127.0.0.1:" + port + "/x",
      "http://127.0.0.1:" + port + "@platform.example.com/x",
      "ftp://127.0.0.1:" + port + "/x",
  };
  for (const auto& target : foreign) {
    EXPECT_EQ(failure_of(target, "DELETE", kDeleteKey),
              "refused to send DELETE " + target + ": it is not on the platform's REST address");
  }
  // Null and empty targets share one message, while a number is quoted back as not being text. GET
  // is refused even though its target is valid.
  EXPECT_EQ(failure_of(nullptr, "DELETE", kDeleteKey),
            "no target was given for the DELETE request");
  EXPECT_EQ(failure_of("", "POST", Value::object()), "no target was given for the POST request");
  EXPECT_EQ(failure_of(12, "DELETE", kDeleteKey),
            "the target of the DELETE request is not text: 12");
  EXPECT_EQ(failure_of("/x", "GET", kDeleteKey),
            "the platform's REST client does not send GET requests");
  EXPECT_TRUE(server_.received().empty());
}

TEST_F(HttpRestClientTest, RefusesEveryRequestWhileNoBaseAddressIsConfigured) {
  const std::string not_configured =
      "the platform's REST address is not configured (setting PLATFORM_BASE_URL)";
  // Null, empty and erased settings all count as not configured. An address without a scheme is a
  // different error, checked further down.
  for (const Value& base : {Value(nullptr), Value("")}) {
    settings_.set("PLATFORM_BASE_URL", base);
    EXPECT_EQ(failure_of("/api/x", "DELETE", kDeleteKey), not_configured);
  }
  settings_.erase("PLATFORM_BASE_URL");
  EXPECT_EQ(failure_of("/api/x", "POST", Value::object()), not_configured);
  settings_.set("PLATFORM_BASE_URL", "127.0.0.1:8080");
  EXPECT_EQ(failure_of("/api/x", "POST", Value::object()),
            "the platform's REST address (setting PLATFORM_BASE_URL) is not an http or https "
            "address of a host, with an optional port and path");
  EXPECT_TRUE(server_.received().empty());
}

// Runs without the fixture, because no server may answer here.
TEST(HttpRestClient, AServerThatCannotBeReachedIsATransportFailure) {
  const int closed_port = unused_port();
  FileSettings settings(
      Value{{"PLATFORM_BASE_URL", "http://127.0.0.1:" + std::to_string(closed_port)},
            {"APPLIANCE_PUBLIC_KEY", kApplianceKey}});
  HttpRestClient client(settings);
  try {
    client.make_request("/api/auth/clustercommand/", "POST", Value::object());
    ADD_FAILURE() << "no ConnectorError";
  } catch (const ConnectorError& error) {
    EXPECT_EQ(std::string(error.what()), "POST /api/auth/clustercommand/ failed: cannot connect");
  }
}

}  // namespace
