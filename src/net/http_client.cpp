#include "net/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace twk {

namespace {

// libcurl's global set-up, done once before the first handle.
void curlInit() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// State of one request, reached from libcurl's callbacks.
struct Transfer {
  Transfer(CURL* e, const HttpSink* s, std::chrono::milliseconds within) : easy(e), sink(s), headerWithin(within) {}

  CURL* easy;
  const HttpSink* sink;
  std::chrono::milliseconds headerWithin;
  HttpHead head;
  bool headDone = false;
  bool headersIn = false;  // the final answer's header is complete
  bool stopped = false;
  std::chrono::steady_clock::time_point sent;

  // Hands the head over once, before the first body bytes or at the end.
  void deliverHead() {
    if (headDone) return;
    headDone = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    char* ct = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) head.contentType = ct;
    char* to = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &to) == CURLE_OK && to) head.location = to;
    if (sink->head) sink->head(head);
  }
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->deliverHead();
  if (t->stopped) return 0;
  if (t->sink->body && !t->sink->body(std::string_view(data, size * n))) {
    t->stopped = true;
    return 0;
  }
  return size * n;
}

// Notes the blank line that ends the final answer's header. A status line
// alone is not the header: a server that sends it and then stalls must still
// meet the header's time limit.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  // Each answer (an interim one before the final) starts with its status
  // line; only the last answer's fields count.
  if (line.starts_with("HTTP/")) {
    t->head.etag.clear();
    t->head.lastModified.clear();
    t->head.contentRange.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    if (name == "etag") t->head.etag = value;
    if (name == "last-modified") t->head.lastModified = value;
    if (name == "content-range") t->head.contentRange = value;
  }
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) t->headersIn = true;
  }
  return size * n;
}

// Ends the request when the answer's header is late.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->headerWithin.count() == 0 || t->headersIn || t->headDone) return 0;
  return std::chrono::steady_clock::now() - t->sent > t->headerWithin ? 1 : 0;
}

}  // namespace

// The connection cache shared by the client's requests, with the lock
// libcurl asks for around it.
struct HttpClient::Shared {
  CURLSH* share = nullptr;
  std::mutex mu[CURL_LOCK_DATA_LAST];

  Shared() {
    curlInit();
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* p) {
      static_cast<Shared*>(p)->mu[d].lock();
    });
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void* p) {
      static_cast<Shared*>(p)->mu[d].unlock();
    });
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~Shared() { curl_share_cleanup(share); }
};

HttpClient::HttpClient(HttpLimits limits) : limits_(limits), shared_(std::make_unique<Shared>()) {}
HttpClient::~HttpClient() = default;

Result<HttpHead> HttpClient::send(const HttpRequest& req, const HttpSink& sink) const {
  Easy easy(curl_easy_init());
  if (!easy) return fail("cannot start a request");
  CURL* h = easy.get();
  Transfer t(h, &sink, limits_.headerWithin);

  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, limits_.headerWithin.count() ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (limits_.total.count()) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
  if (limits_.connect.count()) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  }
  if (limits_.idleClose.count()) curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(limits_.idleClose.count()));
  if (limits_.ipv4Only) curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);

  if (req.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  if (req.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
  } else if (req.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  }

  curl_slist* raw = nullptr;
  // libcurl adds "Expect: 100-continue" to larger bodies and a form type
  // to posts; neither belongs to this protocol.
  raw = curl_slist_append(raw, "Expect:");
  if (req.method == "POST" && !req.headers.count("Content-Type")) raw = curl_slist_append(raw, "Content-Type:");
  for (const auto& [k, v] : req.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    raw = curl_slist_append(raw, (v.empty() ? k + ";" : k + ": " + v).c_str());
  }
  Slist headers(raw);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  t.sent = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.stopped)) {
    // Also when the head arrived and the body broke off: only the caller
    // knows whether what it read so far is of any use.
    return fail(errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc));
  }
  t.deliverHead();
  return t.head;
}

Result<HttpClient::Answer> HttpClient::fetch(const HttpRequest& req, size_t maxBody) const {
  Answer a;
  bool headIn = false;
  HttpSink sink{[&](const HttpHead& h) {
                  a.head = h;
                  headIn = true;
                },
                [&](std::string_view chunk) {
                  a.body.append(chunk.substr(0, maxBody - a.body.size()));
                  return a.body.size() < maxBody;
                }};
  auto head = send(req, sink);
  // A body that broke off after the head keeps what was read.
  if (!head && !headIn) return tl::unexpected(head.error());
  a.brokenOff = !head;
  return a;
}

const HttpClient& httpCli() {
  static const HttpClient c(HttpLimits{.total = std::chrono::seconds(20)});
  return c;
}

const HttpClient& httpCli4() {
  static const HttpClient c(
      HttpLimits{.total = std::chrono::seconds(20), .connect = std::chrono::seconds(10), .ipv4Only = true});
  return c;
}

const HttpClient& dlCli() {
  static const HttpClient c(
      HttpLimits{.headerWithin = std::chrono::seconds(30), .idleClose = std::chrono::seconds(60)});
  return c;
}

std::string queryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace twk
