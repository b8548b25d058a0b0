#include "platform/httpclient.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <mutex>
#include <vector>

namespace tdw {

namespace detail {
// Shared by the requesting thread (libcurl opens and closes the sockets there) and a thread that aborts.
struct HttpSockets {
  std::mutex mutex;
  std::vector<int> fds;
  const std::atomic<bool>* aborted = nullptr;
};
}  // namespace detail

std::string percentEncode(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

struct UrlParts {
  std::string origin;  // scheme://host[:port]
  std::string host;    // host[:port] as the Host header carries it
  std::string target;  // path and query
};

// What went wrong, in words a user reads in a message box: the server (host:port) and the reason, without
// the library's wording and timings.
std::string plainTransferError(CURLcode rc, const std::string& server, const std::string& proxy) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "the server name of " + server + " is not known (no such host, or no name service)";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "the proxy " + proxy + " is not known (no such host, or no name service)";
    case CURLE_COULDNT_CONNECT:
      return proxy.empty() ? "the server " + server + " can not be reached: it is not running, or the network "
                             "does not lead to it"
                           : "the proxy " + proxy + " can not be reached";
    case CURLE_OPERATION_TIMEDOUT:
      return "the server " + server + " did not take the connection in time";
    case CURLE_GOT_NOTHING:
      return "the server " + server + " closed the connection without an answer";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "the connection to the server " + server + " broke off";
    default:
      return std::string("the exchange with the server ") + server + " failed (" + curl_easy_strerror(rc) + ")";
  }
}

bool splitUrl(const std::string& url, UrlParts& parts) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  auto part = [&](CURLUPart what, std::string& out) {
    char* s = nullptr;
    if (curl_url_get(u, what, &s, 0) != CURLUE_OK) return false;
    out = s;
    curl_free(s);
    return true;
  };
  std::string scheme, host, port, path, query;
  if (ok) ok = part(CURLUPART_SCHEME, scheme) && part(CURLUPART_HOST, host) && part(CURLUPART_PATH, path);
  if (ok) {
    part(CURLUPART_PORT, port);
    part(CURLUPART_QUERY, query);
    parts.host = port.empty() ? host : host + ":" + port;
    parts.origin = scheme + "://" + parts.host;
    parts.target = path.empty() ? "/" : path;
    if (!query.empty()) parts.target += "?" + query;
  }
  curl_url_cleanup(u);
  return ok;
}

curl_socket_t openSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* sockets = static_cast<detail::HttpSockets*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  std::lock_guard lock(sockets->mutex);
  if (sockets->aborted->load()) return CURL_SOCKET_BAD;  // an abort that came before the socket did
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  sockets->fds.push_back(fd);
  return fd;
}

int closeSocket(void* user, curl_socket_t fd) {
  auto* sockets = static_cast<detail::HttpSockets*>(user);
  // Closed under the lock, so that abort() never shuts down a number the system has handed out again.
  std::lock_guard lock(sockets->mutex);
  sockets->fds.erase(std::remove(sockets->fds.begin(), sockets->fds.end(), fd), sockets->fds.end());
  return ::close(fd);
}

bool isRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

}  // namespace

struct HttpClient::Transfer {
  HttpClient* self = nullptr;
  std::string* body = nullptr;
  const BodySink* sink = nullptr;  // set: the body goes there instead
  bool sinkRefused = false;
  CURL* curl = nullptr;
  // Header state of the reply being read.
  long code = 0;
  std::string statusLine;
  std::int64_t contentLength = -1;
  bool hasLocation = false;
  bool authRetryPossible = false;
  bool authRetried = false;
  // Progress.
  bool begun = false;
  std::int64_t expected = -1;
  std::int64_t bytes = 0;
  // Inactivity watchdog.
  std::chrono::steady_clock::time_point lastActivity;
  std::int64_t lastMoved = -1;
  bool timedOut = false;
  bool tooLong = false;

  void end() {
    if (begun && self->progress_) self->progress_(Phase::End, bytes, expected);
    begun = false;
  }
};

HttpClient::HttpClient() : sockets_(std::make_unique<detail::HttpSockets>()) {
  globalInit();
  sockets_->aborted = &aborted_;
}

HttpClient::~HttpClient() { disconnect(); }

void HttpClient::setHeader(const std::string& name, std::string value) {
  if (value.empty())
    headers_.erase(name);
  else
    headers_[name] = std::move(value);
}

void HttpClient::abort() {
  aborted_.store(true);
  std::lock_guard lock(sockets_->mutex);
  for (const int fd : sockets_->fds) ::shutdown(fd, SHUT_RDWR);
}

void HttpClient::disconnect() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
  curl_ = nullptr;
}

bool HttpClient::get(const std::string& url, std::string& body) { return perform(url, nullptr, body); }

bool HttpClient::get(const std::string& url, const BodySink& sink) {
  std::string none;
  return perform(url, nullptr, none, &sink);
}

bool HttpClient::post(const std::string& url, std::string_view data, std::string& body) {
  const std::string copy(data);
  return perform(url, &copy, body);
}

std::size_t HttpClient::onWrite(char* ptr, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  if (t->self->maxBodyBytes_ >= 0 && t->bytes + static_cast<std::int64_t>(len) > t->self->maxBodyBytes_) {
    t->tooLong = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  if (!t->sink) {
    t->body->append(ptr, len);
  } else if (t->begun && t->code >= 200 && t->code <= 299 && !(*t->sink)(std::string_view(ptr, len))) {
    t->sinkRefused = true;
    return 0;
  }
  t->bytes += static_cast<std::int64_t>(len);
  if (t->begun && t->self->progress_) t->self->progress_(Phase::Work, t->bytes, t->expected);
  return len;
}

std::size_t HttpClient::onHeader(char* ptr, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  std::string_view line(ptr, len);
  if (line.substr(0, 5) == "HTTP/") {
    // A new reply starts (after a 1xx, a redirect or an authentication round): what came before is not ours.
    t->end();
    t->body->clear();
    t->bytes = 0;
    t->statusLine = std::string(trim(line));
    t->code = 0;
    const auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      long c = 0;
      for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) c = c * 10 + (line[i] - '0');
      t->code = c;
    }
    t->contentLength = -1;
    t->hasLocation = false;
    return len;
  }
  if (trim(line).empty()) {
    // End of one header block: decide whether this is the reply whose body we keep.
    bool final = true;
    if (t->code >= 100 && t->code < 200) final = false;
    if (t->self->followRedirects_ && isRedirect(t->code) && t->hasLocation) final = false;
    if (t->code == 407 && t->authRetryPossible && !t->authRetried) {
      final = false;
      t->authRetried = true;
    }
    // A reply announced longer than the limit is refused before its body (the announced length is that of
    // the coded body when a coding was offered, so only then is the check left to the decoded bytes).
    if (final && t->self->maxBodyBytes_ >= 0 && t->self->acceptEncoding_.empty() &&
        t->contentLength > t->self->maxBodyBytes_) {
      t->tooLong = true;
      return 0;  // libcurl ends the transfer
    }
    if (final && !t->begun) {
      t->begun = true;
      t->expected = t->contentLength;
      if (t->self->progress_) t->self->progress_(Phase::Begin, 0, t->expected);
    }
    return len;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    const auto name = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (equalsNoCase(name, "content-length")) {
      std::int64_t v = 0;
      bool digits = !value.empty();
      for (char c : value) {
        if (c < '0' || c > '9') {
          digits = false;
          break;
        }
        v = v * 10 + (c - '0');
      }
      t->contentLength = digits ? v : -1;
    } else if (equalsNoCase(name, "location")) {
      t->hasLocation = true;
    }
  }
  return len;
}

int HttpClient::onProgress(void* user, std::int64_t, std::int64_t dlnow, std::int64_t, std::int64_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->self->aborted_.load()) return 1;
  const auto now = std::chrono::steady_clock::now();
  const std::int64_t moved = dlnow + ulnow + t->bytes;
  if (moved != t->lastMoved) {
    t->lastMoved = moved;
    t->lastActivity = now;
  } else if (t->self->readTimeoutMs_ > 0 &&
             now - t->lastActivity > std::chrono::milliseconds(t->self->readTimeoutMs_)) {
    t->timedOut = true;
    return 1;
  }
  return 0;
}

bool HttpClient::perform(const std::string& url, const std::string* data, std::string& body, const BodySink* sink) {
  body.clear();
  error_.clear();
  status_ = 0;
  tooLong_ = false;
  if (aborted_.load()) {
    error_ = "aborted";
    return false;
  }
  UrlParts parts;
  if (!splitUrl(url, parts)) {
    error_ = "invalid URL";
    return false;
  }

  // The request head as this client would send it, offered to the hook.
  const std::string method = data ? "POST" : "GET";
  std::vector<std::pair<std::string, std::string>> head;
  if (!referer_.empty()) head.emplace_back("Referer", referer_);
  if (!userAgent_.empty()) head.emplace_back("User-Agent", userAgent_);
  if (data && !contentType_.empty()) head.emplace_back("Content-Type", contentType_);
  for (const auto& [k, v] : headers_) head.emplace_back(k, v);

  std::string sendMethod = method;
  std::string sendUrl = url;
  bool sendHost = false;
  std::string hostValue = parts.host;
  if (hook_) {
    std::string text = method + " " + parts.target + " HTTP/1.1\r\nHost: " + parts.host + "\r\n";
    for (const auto& [k, v] : head) text += k + ": " + v + "\r\n";
    if (!hook_(text)) {
      error_ = "request refused by the request hook";
      return false;
    }
    // Apply the rewritten head.
    head.clear();
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
      std::size_t eol = text.find('\n', pos);
      if (eol == std::string::npos) eol = text.size();
      std::string_view line = trim(std::string_view(text).substr(pos, eol - pos));
      pos = eol + 1;
      if (first) {
        first = false;
        const auto sp1 = line.find(' ');
        const auto sp2 = line.rfind(' ');
        if (sp1 == std::string_view::npos || sp2 == sp1) {
          error_ = "the request hook broke the request line";
          return false;
        }
        sendMethod = std::string(line.substr(0, sp1));
        const std::string target(line.substr(sp1 + 1, sp2 - sp1 - 1));
        if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0)
          sendUrl = target;
        else if (!target.empty() && target[0] == '/')
          sendUrl = parts.origin + target;
        else {
          error_ = "the request hook broke the request target";
          return false;
        }
        continue;
      }
      if (line.empty()) continue;
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(trim(line.substr(0, colon)));
      std::string value(trim(line.substr(colon + 1)));
      if (equalsNoCase(name, "host")) {
        if (value != parts.host) {
          sendHost = true;
          hostValue = value;
        }
        continue;
      }
      head.emplace_back(std::move(name), std::move(value));
    }
  }

  if (!curl_) curl_ = curl_easy_init();
  CURL* c = static_cast<CURL*>(curl_);
  if (!c) {
    error_ = "cannot create a libcurl handle";
    return false;
  }
  curl_easy_reset(c);  // keeps open connections and caches, drops the previous request's options

  Transfer t;
  t.self = this;
  t.body = &body;
  t.sink = sink;
  t.curl = c;
  t.lastActivity = std::chrono::steady_clock::now();
  t.authRetryPossible = !proxy_.host.empty() && !proxy_.userName.empty() && !proxy_.basicAuth;

  curl_slist* list = nullptr;
  for (const auto& [k, v] : head) list = curl_slist_append(list, (k + ": " + v).c_str());
  if (sendHost) list = curl_slist_append(list, ("Host: " + hostValue).c_str());
  if (data) list = curl_slist_append(list, "Expect:");

  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, sendUrl.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(maxRedirects_));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_ > 0 ? connectTimeoutMs_ : 0L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpClient::onWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpClient::onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &HttpClient::onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, sockets_.get());
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, sockets_.get());
  if (!acceptEncoding_.empty()) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, acceptEncoding_.c_str());
  if (data) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, data->c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(data->size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (sendMethod != method) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, sendMethod.c_str());
  // An empty proxy text switches off every proxy, including those named by the environment.
  std::string proxyText;
  if (!proxy_.host.empty()) proxyText = proxy_.host + ":" + std::to_string(proxy_.port);
  curl_easy_setopt(c, CURLOPT_PROXY, proxyText.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "");
  if (!proxyText.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    if (!proxy_.userName.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy_.userName.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy_.password.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYAUTH, proxy_.basicAuth ? long(CURLAUTH_BASIC) : long(CURLAUTH_ANY));
    }
  }

  const CURLcode rc = curl_easy_perform(c);
  t.end();
  curl_slist_free_all(list);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  status_ = code;
  // Nothing of this client's options may point at locals after the call.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);

  // An error reply cut at the limit still fails by its status.
  tooLong_ = t.tooLong && code >= 200 && code <= 299;
  if (rc != CURLE_OK) {
    if (t.tooLong && !tooLong_)
      error_ = t.statusLine.empty() ? "HTTP status " + std::to_string(code) : t.statusLine;
    else if (t.tooLong)
      error_ = "reply longer than " + std::to_string(maxBodyBytes_) + " bytes";
    else if (t.sinkRefused)
      error_ = "the reply's reader refused it";
    else if (t.timedOut)
      error_ = "read time-out: no data for " + std::to_string(readTimeoutMs_) + " ms";
    else if (aborted_.load())
      error_ = "aborted";
    else
      error_ = plainTransferError(rc, parts.host, proxyText);
    body.clear();
    return false;
  }
  if (code < 200 || code > 299) {
    error_ = t.statusLine.empty() ? "HTTP status " + std::to_string(code) : t.statusLine;
    body.clear();
    return false;
  }
  return true;
}

}  // namespace tdw
