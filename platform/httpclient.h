// A synchronous HTTP client on libcurl: GET and POST into memory, one client per thread.
//
// A client keeps its libcurl handle between requests, so connections to the same server are reused. Every
// setting stays until changed. Requests run on the calling thread; only abort() may be called from another one.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tdw {

namespace detail {
struct HttpSockets;
}

struct HttpProxy {
  std::string host;  // empty = no proxy (proxy variables of the environment are ignored either way)
  int port = 0;
  std::string userName;
  std::string password;
  bool basicAuth = false;  // send Basic credentials without waiting for the proxy to ask
};

// Percent-encodes a URL query value or path segment: RFC 3986 unreserved characters stay as they are, every
// other byte becomes %XX (upper-case hexadecimal), so ordinary names are sent unchanged.
std::string percentEncode(std::string_view value);

class HttpClient {
 public:
  // Progress while a reply body is read. Begin comes once the final reply's headers are in (expected size from
  // Content-Length, -1 when unknown); Work with the bytes received so far; End once after every Begin, also
  // when the transfer failed.
  enum class Phase { Begin, Work, End };
  using ProgressFn = std::function<void(Phase phase, std::int64_t bytes, std::int64_t expected)>;

  // May rewrite the outgoing request before it is sent. `head` holds the request line and the header lines
  // this client sets, each ending in CRLF, e.g. "GET /a?b=1 HTTP/1.1\r\nHost: h:80\r\nReferer: x\r\n".
  // The changed head is applied: method and target of the request line, and the header lines. Returning false
  // makes the request fail without sending anything.
  using RequestHook = std::function<bool(std::string& head)>;

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Time-outs in milliseconds. The read time-out is a limit of inactivity: it ends a transfer that receives or
  // sends nothing for that long, however long the whole transfer takes.
  void setConnectTimeoutMs(long ms) { connectTimeoutMs_ = ms; }
  void setReadTimeoutMs(long ms) { readTimeoutMs_ = ms; }
  long connectTimeoutMs() const { return connectTimeoutMs_; }
  long readTimeoutMs() const { return readTimeoutMs_; }

  void setFollowRedirects(bool follow, int maxRedirects = 10) {
    followRedirects_ = follow;
    maxRedirects_ = maxRedirects;
  }

  void setReferer(std::string referer) { referer_ = std::move(referer); }
  const std::string& referer() const { return referer_; }
  // Content type of POST bodies; empty sends libcurl's default form type.
  void setContentType(std::string type) { contentType_ = std::move(type); }
  const std::string& contentType() const { return contentType_; }
  void setUserAgent(std::string agent) { userAgent_ = std::move(agent); }
  // Further request headers (an empty value removes the header).
  void setHeader(const std::string& name, std::string value);

  void setProxy(HttpProxy proxy) { proxy_ = std::move(proxy); }
  void clearProxy() { proxy_ = HttpProxy{}; }
  const HttpProxy& proxy() const { return proxy_; }

  // Content codings offered in Accept-Encoding (e.g. "gzip, deflate"); a reply in one of them is decoded
  // before it reaches the body. Empty (the default) offers none and sends no such header.
  void setAcceptEncoding(std::string codings) { acceptEncoding_ = std::move(codings); }
  // Longest reply body accepted; a longer one fails the request as soon as its announced length or its bytes
  // pass the limit, so the transfer stops there. Negative (the default) sets no limit; 0 accepts only an
  // empty body.
  void setMaxBodyBytes(std::int64_t bytes) { maxBodyBytes_ = bytes; }

  void setProgress(ProgressFn fn) { progress_ = std::move(fn); }
  void setRequestHook(RequestHook hook) { hook_ = std::move(hook); }

  // From any thread: ends a running transfer at once (its connections are shut down, which wakes a transfer
  // waiting for a slow server) and refuses every later request of this client.
  void abort();
  bool aborted() const { return aborted_.load(); }

  // True when the server answered with a status 200 to 299; `body` then holds the reply. On failure `body` is
  // emptied and errorText() says why.
  bool get(const std::string& url, std::string& body);
  bool post(const std::string& url, std::string_view data, std::string& body);
  // The same with the body handed to `sink` piece by piece as it arrives, and kept nowhere: only the
  // final reply's body, and only when its status is 200 to 299 (the bodies of redirects, error replies and
  // authentication rounds are read past). A sink that returns false ends the transfer, which then fails.
  using BodySink = std::function<bool(std::string_view piece)>;
  bool get(const std::string& url, const BodySink& sink);

  // Status of the last reply (0 when none came) and the failure text of the last request (empty on success).
  long status() const { return status_; }
  const std::string& errorText() const { return error_; }
  // Whether the last request failed because its reply passed the body limit.
  bool bodyTooLong() const { return tooLong_; }

  // Whether a request has run and a connection may be open; disconnect() closes every connection.
  bool connected() const { return curl_ != nullptr; }
  void disconnect();

 private:
  struct Transfer;
  bool perform(const std::string& url, const std::string* data, std::string& body, const BodySink* sink = nullptr);
  static std::size_t onWrite(char* ptr, std::size_t size, std::size_t n, void* user);
  static std::size_t onHeader(char* ptr, std::size_t size, std::size_t n, void* user);
  static int onProgress(void* user, std::int64_t dltotal, std::int64_t dlnow, std::int64_t ultotal,
                        std::int64_t ulnow);

  void* curl_ = nullptr;  // CURL*
  long connectTimeoutMs_ = 10000;
  long readTimeoutMs_ = 60000;
  bool followRedirects_ = true;
  int maxRedirects_ = 10;
  std::string referer_;
  std::string contentType_;
  std::string userAgent_;
  std::string acceptEncoding_;
  std::int64_t maxBodyBytes_ = -1;
  std::map<std::string, std::string> headers_;
  HttpProxy proxy_;
  ProgressFn progress_;
  RequestHook hook_;
  std::atomic<bool> aborted_{false};
  // The sockets of this client's connections, so that abort() on another thread can shut them down.
  std::unique_ptr<detail::HttpSockets> sockets_;
  long status_ = 0;
  std::string error_;
  bool tooLong_ = false;
};

}  // namespace tdw
