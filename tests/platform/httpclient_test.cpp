#include "platform/httpclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gzip.h"
#include "support/loopback_http.h"
#include "support/eventwait.h"

namespace {

using tdw::HttpClient;
using tdw::test::LoopbackHttp;
using namespace std::chrono_literals;

// A latch a server handler waits on, released by the test (or by a generous time-out, so that a failing test
// can never hang the server's shut-down).
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  bool arrived = false;
  void waitOpen() {
    std::unique_lock l(m);
    arrived = true;
    cv.notify_all();
    cv.wait_for(l, tdw::test::scaled(10s), [&] { return open; });
  }
  bool waitArrived() {
    std::unique_lock l(m);
    return cv.wait_for(l, tdw::test::scaled(10s), [&] { return arrived; });
  }
  void release() {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }
};

struct Seen {
  std::mutex m;
  std::vector<httplib::Request> requests;
  void add(const httplib::Request& r) {
    std::lock_guard l(m);
    requests.push_back(r);
  }
  std::size_t size() {
    std::lock_guard l(m);
    return requests.size();
  }
};

// Unreserved characters pass; every other byte, of a UTF-8 sequence too, is %XX in upper-case hexadecimal,
// so a value can carry the URL's own delimiters.
TEST(PercentEncode, KeepsUnreservedCharactersAndEncodesEveryOtherByte) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b&c=d?e#f/g", "a%20b%26c%3Dd%3Fe%23f%2Fg"},
      {"100%+", "100%25%2B"},
      {"J\xC3\xB6rg", "J%C3%B6rg"},
      {std::string_view("\0\x7F\xFF", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(tdw::percentEncode(c.in), c.out) << c.out;
}

TEST(HttpClient, GetAndPostCarryTheirHeaders) {
  LoopbackHttp http;
  Seen seen;
  http.server().Get("/get", [&](const httplib::Request& req, httplib::Response& res) {
    seen.add(req);
    res.set_content("got " + req.get_param_value("q"), "text/plain");
  });
  http.server().Post("/post", [&](const httplib::Request& req, httplib::Response& res) {
    seen.add(req);
    res.set_content("posted " + req.body, "text/plain");
  });
  http.start();

  HttpClient client;
  client.setReferer("USERNAME:[a],REQUEST:[x]");
  client.setUserAgent("Tidewise test");
  client.setHeader("X-Extra", "1");
  std::string body;
  ASSERT_TRUE(client.get(http.url("/get?q=abc"), body)) << client.errorText();
  EXPECT_EQ(body, "got abc");
  EXPECT_EQ(client.status(), 200);

  client.setContentType("application/json");
  ASSERT_TRUE(client.post(http.url("/post"), R"({"a":1})", body)) << client.errorText();
  EXPECT_EQ(body, R"(posted {"a":1})");

  ASSERT_EQ(seen.size(), 2u);
  for (const auto& r : seen.requests) {
    EXPECT_EQ(r.get_header_value("Referer"), "USERNAME:[a],REQUEST:[x]");
    EXPECT_EQ(r.get_header_value("User-Agent"), "Tidewise test");
    EXPECT_EQ(r.get_header_value("X-Extra"), "1");
    EXPECT_EQ(r.version, "HTTP/1.1");
  }
  EXPECT_EQ(seen.requests[1].get_header_value("Content-Type"), "application/json");
  // Both requests went over the same connection.
  EXPECT_EQ(seen.requests[0].remote_port, seen.requests[1].remote_port);
}

TEST(HttpClient, StatusOutside2xxFails) {
  LoopbackHttp http;
  http.server().Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    if (res.status != 204) res.set_content("error page", "text/html");  // a 204 has no body
  });
  http.start();
  HttpClient client;
  for (int code : {204, 299, 301, 404, 500, 503}) {
    std::string body = "stale";
    const bool ok = client.get(http.url("/status/" + std::to_string(code)), body);
    EXPECT_EQ(ok, code < 300) << code;
    EXPECT_EQ(client.status(), code);
    if (!ok) {
      EXPECT_TRUE(body.empty()) << code;
      EXPECT_NE(client.errorText().find(std::to_string(code)), std::string::npos) << client.errorText();
    }
  }
}

TEST(HttpClient, FollowsRedirectsWhenAsked) {
  LoopbackHttp http;
  http.server().Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
  http.server().Get("/new", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("moved here", "text/plain");
  });
  http.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  http.start();
  HttpClient client;
  std::string body;
  ASSERT_TRUE(client.get(http.url("/old"), body)) << client.errorText();
  EXPECT_EQ(body, "moved here");
  EXPECT_FALSE(client.get(http.url("/loop"), body));
  client.setFollowRedirects(false);
  EXPECT_FALSE(client.get(http.url("/old"), body));
  EXPECT_EQ(client.status(), 302);
}

TEST(HttpClient, ClosedPortFailsWithAText) {
  int port;
  {
    LoopbackHttp http;
    port = http.start();
  }
  HttpClient client;
  std::string body;
  EXPECT_FALSE(client.get("http://127.0.0.1:" + std::to_string(port) + "/", body));
  EXPECT_FALSE(client.errorText().empty());
  EXPECT_FALSE(client.get("not a url", body));
}

struct ProgressLog {
  std::vector<std::tuple<HttpClient::Phase, std::int64_t, std::int64_t>> events;
  HttpClient::ProgressFn fn() {
    return [this](HttpClient::Phase p, std::int64_t bytes, std::int64_t expected) {
      events.emplace_back(p, bytes, expected);
    };
  }
  int count(HttpClient::Phase p) const {
    int n = 0;
    for (const auto& e : events) n += std::get<0>(e) == p;
    return n;
  }
};

TEST(HttpClient, ProgressReportsExpectedSizeAndEndsOnce) {
  LoopbackHttp http;
  const std::string big(300000, 'b');
  http.server().Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  http.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      if (offset < big.size()) {
        sink.write(big.data() + offset, 100000);
      } else {
        sink.done();
      }
      return true;
    });
  });
  http.server().Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/sized"); });
  http.start();

  for (const char* path : {"/sized", "/redirect"}) {
    HttpClient client;
    ProgressLog log;
    client.setProgress(log.fn());
    std::string body;
    ASSERT_TRUE(client.get(http.url(path), body)) << client.errorText();
    ASSERT_GE(log.events.size(), 3u) << path;
    EXPECT_EQ(log.events.front(), std::make_tuple(HttpClient::Phase::Begin, std::int64_t(0), std::int64_t(300000)));
    EXPECT_EQ(log.count(HttpClient::Phase::Begin), 1) << path;
    EXPECT_EQ(log.count(HttpClient::Phase::End), 1) << path;
    EXPECT_EQ(std::get<0>(log.events.back()), HttpClient::Phase::End);
    EXPECT_EQ(std::get<1>(log.events.back()), 300000);
    std::int64_t last = 0;
    for (const auto& [phase, bytes, expected] : log.events) {
      EXPECT_GE(bytes, last);
      last = bytes;
    }
  }
  HttpClient client;
  ProgressLog log;
  client.setProgress(log.fn());
  std::string body;
  ASSERT_TRUE(client.get(http.url("/chunked"), body));
  EXPECT_EQ(body, big);
  EXPECT_EQ(std::get<2>(log.events.front()), -1);
  EXPECT_EQ(log.count(HttpClient::Phase::Begin), 1);
  EXPECT_EQ(log.count(HttpClient::Phase::End), 1);
}

TEST(HttpClient, ReadTimeOutIsAnInactivityLimit) {
  LoopbackHttp http;
  Gate gate;
  http.server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    gate.waitOpen();
    res.set_content("late", "text/plain");
  });
  // Ten pieces 150 ms apart: 1.5 s in all, never idle for the 700 ms limit.
  http.server().Get("/steady", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset >= 10) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(150ms);
      sink.write("x", 1);
      return true;
    });
  });
  http.start();
  HttpClient client;
  client.setReadTimeoutMs(700);
  std::string body;
  ProgressLog log;
  client.setProgress(log.fn());
  EXPECT_FALSE(client.get(http.url("/stall"), body));
  EXPECT_NE(client.errorText().find("time-out"), std::string::npos) << client.errorText();
  gate.release();
  EXPECT_EQ(log.count(HttpClient::Phase::Begin), log.count(HttpClient::Phase::End));

  HttpClient steady;
  steady.setReadTimeoutMs(700);
  ASSERT_TRUE(steady.get(http.url("/steady"), body)) << steady.errorText();
  EXPECT_EQ(body, std::string(10, 'x'));
}

TEST(HttpClient, AbortFromAnotherThreadEndsTheTransferAndLaterRequests) {
  LoopbackHttp http;
  Gate gate;
  Seen seen;
  http.server().Get("/stall", [&](const httplib::Request& req, httplib::Response& res) {
    seen.add(req);
    gate.waitOpen();
    res.set_content("late", "text/plain");
  });
  http.start();
  HttpClient client;
  std::thread stopper([&] {
    if (gate.waitArrived()) client.abort();
  });
  std::string body;
  EXPECT_FALSE(client.get(http.url("/stall"), body));
  EXPECT_EQ(client.errorText(), "aborted");
  stopper.join();
  gate.release();
  EXPECT_FALSE(client.get(http.url("/stall"), body));
  EXPECT_EQ(seen.size(), 1u);
}

TEST(HttpClient, RequestHookRewritesOrRefusesTheRequest) {
  LoopbackHttp http;
  Seen seen;
  http.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    seen.add(req);
    res.set_content("ok", "text/plain");
  });
  http.start();
  HttpClient client;
  client.setReferer("r");
  client.setRequestHook([](std::string& head) {
    if (head.size() < 10) return false;
    head[9] = '=';  // "GET /tile?x=1" -> "GET /tile=x=1"
    return true;
  });
  std::string body;
  ASSERT_TRUE(client.get(http.url("/tile?x=1"), body)) << client.errorText();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.requests[0].path, "/tile=x=1");
  EXPECT_EQ(seen.requests[0].get_header_value("Referer"), "r");

  client.setRequestHook([](std::string& head) {
    head.replace(head.find("Referer: r"), 10, "Referer: changed\r\nX-Added: yes");
    return true;
  });
  ASSERT_TRUE(client.get(http.url("/plain"), body));
  EXPECT_EQ(seen.requests[1].get_header_value("Referer"), "changed");
  EXPECT_EQ(seen.requests[1].get_header_value("X-Added"), "yes");

  client.setRequestHook([](std::string&) { return false; });
  EXPECT_FALSE(client.get(http.url("/refused"), body));
  EXPECT_EQ(seen.size(), 2u);
}

// A plain HTTP proxy: it answers requests in absolute form itself, asking for Basic credentials first.
struct FakeProxy {
  LoopbackHttp http;
  Seen seen;
  std::string expectedAuth = "Basic dXNlcjpzZWNyZXQ=";  // user:secret
  FakeProxy() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      seen.add(req);
      if (req.get_header_value("Proxy-Authorization") != expectedAuth) {
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"test\"");
        res.set_content("auth please", "text/plain");
        return;
      }
      res.set_content("via proxy " + req.path + (req.body.empty() ? "" : " " + req.body), "text/plain");
    };
    http.server().Get(R"(http://.*)", handler);
    http.server().Post(R"(http://.*)", handler);
    http.start();
  }
};

TEST(HttpClient, ProxyWithBasicAuthentication) {
  FakeProxy proxy;
  const struct {
    bool basic;
    std::string password;
    bool ok;
    std::size_t requests;
  } cases[] = {
      {true, "secret", true, 1},    // credentials sent at once
      {false, "secret", true, 2},   // sent after the proxy asked
      {true, "wrong", false, 1},
      {false, "wrong", false, 2},
  };
  for (const auto& c : cases) {
    const std::size_t before = proxy.seen.size();
    HttpClient client;
    client.setProxy({"127.0.0.1", proxy.http.port(), "user", c.password, c.basic});
    std::string body;
    EXPECT_EQ(client.get("http://data.example.invalid/snap?x=1", body), c.ok) << c.basic << c.password;
    EXPECT_EQ(proxy.seen.size() - before, c.requests) << c.basic << c.password;
    if (c.ok) {
      EXPECT_EQ(body, "via proxy http://data.example.invalid/snap");
    } else {
      EXPECT_EQ(client.status(), 407);
    }
  }
  HttpClient client;
  client.setProxy({"127.0.0.1", proxy.http.port(), "user", "secret", false});
  std::string body;
  ASSERT_TRUE(client.post("http://data.example.invalid/info", "{}", body)) << client.errorText();
  EXPECT_EQ(body, "via proxy http://data.example.invalid/info {}");
}

TEST(HttpClient, ProxyVariablesOfTheEnvironmentAreIgnored) {
  LoopbackHttp http;
  http.server().Get("/direct", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("direct", "text/plain");
  });
  http.start();
  int deadPort;
  {
    LoopbackHttp dead;
    deadPort = dead.start();
  }
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(deadPort);
  setenv("http_proxy", deadProxy.c_str(), 1);
  setenv("HTTP_PROXY", deadProxy.c_str(), 1);
  setenv("ALL_PROXY", deadProxy.c_str(), 1);
  HttpClient client;
  std::string body;
  const bool ok = client.get(http.url("/direct"), body);
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  unsetenv("ALL_PROXY");
  ASSERT_TRUE(ok) << client.errorText();
  EXPECT_EQ(body, "direct");
}

}  // namespace

namespace {

TEST(HttpClient, OfferedCodingsAreDecodedAndLongRepliesFail) {
  LoopbackHttp http;
  const std::string plain(50000, 'p');
  http.server().Get("/coded", [&](const httplib::Request& req, httplib::Response& res) {
    // Coded only when the client offered it, as a server does.
    if (req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(tdw::gzip(plain), "image/png");
    } else {
      res.set_content(plain, "image/png");
    }
  });
  http.start();
  for (const bool offer : {false, true}) {
    HttpClient client;
    if (offer) client.setAcceptEncoding("gzip, deflate");
    std::string body;
    ASSERT_TRUE(client.get(http.url("/coded"), body)) << client.errorText();
    EXPECT_EQ(body, plain) << offer;
  }

  HttpClient limited;
  limited.setMaxBodyBytes(40000);
  std::string body;
  EXPECT_FALSE(limited.get(http.url("/coded"), body));
  EXPECT_TRUE(body.empty());
  EXPECT_NE(limited.errorText().find("longer than 40000"), std::string::npos) << limited.errorText();
  limited.setMaxBodyBytes(50000);
  EXPECT_TRUE(limited.get(http.url("/coded"), body)) << limited.errorText();
}

// A body read through a sink: the final good reply's bytes, all of them in order and nothing else; a
// redirect's or an error page's body never reaches it, and a sink that refuses ends the request.
TEST(HttpClient, SinkTakesOnlyTheFinalGoodBody) {
  LoopbackHttp http;
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  http.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "x/y"); });
  http.server().Get("/old", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/big");
    res.set_content("redirect page", "text/html");
  });
  http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("error page", "text/html");
  });
  http.start();
  HttpClient client;
  for (const char* path : {"/big", "/old"}) {
    std::string got;
    int pieces = 0;
    ASSERT_TRUE(client.get(http.url(path), [&](std::string_view piece) {
      got.append(piece);
      ++pieces;
      return true;
    })) << path << ": " << client.errorText();
    EXPECT_EQ(got, big) << path;
    EXPECT_GT(pieces, 1) << path << ": the body comes as it arrives";
  }
  std::string got;
  EXPECT_FALSE(client.get(http.url("/missing"), [&](std::string_view piece) {
    got.append(piece);
    return true;
  }));
  EXPECT_EQ(client.status(), 404);
  EXPECT_TRUE(got.empty());
  int calls = 0;
  EXPECT_FALSE(client.get(http.url("/big"), [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_NE(client.errorText().find("refused"), std::string::npos) << client.errorText();
  // The client goes on as before afterwards.
  std::string body;
  EXPECT_TRUE(client.get(http.url("/big"), body)) << client.errorText();
  EXPECT_EQ(body, big);
}

}  // namespace
