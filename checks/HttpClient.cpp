/*
 * Runs HTTP and HTTPS checks with one libcurl easy handle, driven through a multi handle so that
 * the check runs its own wait loop and read timeouts. The setup methods configure the easy handle,
 * or record a failure that the next Perform throws. Perform checks the address, then for each
 * request sets the method, URL and headers, points answer_ at an Answer on its stack, and calls
 * RunTransfer; the static libcurl callbacks reach that Answer through answer_, which is set only
 * while RunTransfer runs. When a request is done, Perform follows the Location itself, returns the
 * status line, or throws. The socket callbacks keep sockets_ current so that ReadTimedOut can see
 * when the TCP connection exists.
 */
#include "HttpClient.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "ProtectedValue.h"
#include "TextUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

// A body the check does not need (a redirect's, a failure's, or any body on
// a HEAD check) is read and dropped up to this size, then the connection is cut.
constexpr size_t kMaxDiscardedBytes = 64 * 1024;

// curl_global_init must run once per process before other libcurl use; call_once runs it for the
// first client made and makes any other thread wait for it.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each of the three values has its case; the final return is reached only by a value outside the
// enum.
const char* MethodName(THttpMethod m) {
  switch (m) {
    case THttpMethod::Head: return "HEAD";
    case THttpMethod::Get: return "GET";
    case THttpMethod::Post: return "POST";
  }
  return "GET";
}

// The scheme in front of "://", upper-cased; empty when there is none.
std::string SchemeOf(std::string_view address) {
  const size_t sep = address.find("://");
  if (sep == std::string_view::npos || sep == 0) return "";
  for (char c : address.substr(0, sep))
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
  return UpperAscii(address.substr(0, sep));
}

// RAII deleters, so URL handles and header lists are freed on every exit from Perform, throws
// included.
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// Returns empty both on error and for a part that is absent, so callers cannot tell the two apart.
std::string GetPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) return "";
  std::string r(text);
  curl_free(text);
  return r;
}

// The address as shown in messages: without any user name or password.
std::string ShownAddress(CURLU* u) {
  // Works on a duplicate, so the live URL keeps the credentials that the request itself uses.
  UrlHandle copy(curl_url_dup(u));
  if (!copy) return "";
  curl_url_set(copy.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(copy.get(), CURLUPART_PASSWORD, nullptr, 0);
  return GetPart(copy.get(), CURLUPART_URL);
}

std::string OriginOf(CURLU* u) {
  return GetPart(u, CURLUPART_SCHEME) + "://" + UpperAscii(GetPart(u, CURLUPART_HOST)) + ":" +
         GetPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

int ParseStatusCode(std::string_view statusLine) {
  // Takes the three digits after the first space: "HTTP/1.1 404 Not Found" gives 404. Text that is
  // too short or not digits gives 0, which falls in no success or redirect range.
  const size_t sp = statusLine.find(' ');
  if (sp == std::string_view::npos || statusLine.size() < sp + 4) return 0;
  int code = 0;
  for (size_t i = sp + 1; i < sp + 4; ++i) {
    const char c = statusLine[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

std::string WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return std::string(line);
}

std::string BracketIfIpv6(const std::string& host) {
  // A host holding a colon is taken as an IPv6 literal and bracketed so that the proxy's host and
  // port separate clearly; a host already in brackets is kept as it is.
  if (host.find(':') != std::string::npos && !host.empty() && host.front() != '[') return "[" + host + "]";
  return host;
}

long Millis(int32_t seconds) {
  // Zero or less means no limit; otherwise 30 gives 30000. The result is capped at INT_MAX so that
  // later casts to int for the poll wait keep their value.
  if (seconds <= 0) return 0;
  const int64_t ms = static_cast<int64_t>(seconds) * 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<long>(ms);
}

}  // namespace

THttpTlsLayer THttpTlsLayer::FromEnvironment() {
  THttpTlsLayer t;
  // Only non-empty variables count; an unset one leaves the field empty, and UseTls then leaves
  // libcurl's default store in place.
  if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) t.CaFile = f;
  if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) t.CaDir = d;
  return t;
}

// The state of one request of a check, filled in by libcurl's callbacks.
struct THttpClient::Answer {
  // Position of this request in the redirect chain, starting at 1, compared with kMaxRequests.
  int RequestNo = 1;
  // Set from the item's own method, so a HEAD check never delivers a body, even after a redirect.
  bool TextIsBody = false;
  const std::function<void(const char*, size_t)>* OnBody = nullptr;

  // The last status line seen; the status line of a 1xx block is replaced by the one of the block
  // that follows it.
  std::string StatusLine;
  int Code = 0;
  std::string Location;
  // Summed over all header blocks of the request, 1xx blocks included, and bounded by
  // kMaxHeaderBytes.
  size_t HeaderBytes = 0;
  // Set at the blank line that ends a block that is not 1xx; it switches ReadTimedOut from waiting
  // for headers to timing stretches of the body.
  bool HeadersDone = false;
  bool WillFollow = false;
  bool Success = false;
  // Only the body of a successful final answer of a non-HEAD check reaches onBody.
  bool NeedBody = false;
  size_t Discarded = 0;
  // Marks OnWrite's deliberate stop, so RunTransfer can tell the write error it causes from a real
  // failure.
  bool CutOnPurpose = false;
  std::string Failure;
  // Holds an exception thrown by onBody, so it is rethrown after libcurl returns instead of
  // passing through libcurl's C frames.
  std::exception_ptr BodyError;

  // Set by ReadTimedOut once a socket has a peer; ConnectedAt starts the handshake limit.
  bool Connected = false;
  Clock::time_point ConnectedAt;
  bool Sent = false;
  Clock::time_point SentAt;
  // The current read-timeout window of the body, and the bytes it has brought so far.
  Clock::time_point StretchStart;
  size_t StretchBytes = 0;
  // libcurl's error buffer; it is attached to the easy handle only while RunTransfer runs, because
  // it lives as long as the Answer.
  char ErrorText[CURL_ERROR_SIZE] = {};
};

THttpClient::THttpClient() {
  GlobalInit();
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  // A failed handle is reported by the first Perform; every setup method that touches the easy
  // handle returns early while it is null.
  if (!easy_ || !multi_) {
    setupError_ = "Cannot create an HTTP client (libcurl)";
    return;
  }
  CURL* h = easy_;
  // libcurl uses no signals for its timeouts, which a multithreaded process needs.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // No proxy unless the item asks for one: never one from the environment.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  // Redirects are followed in Perform, so that the request limit, the method change and the rule
  // for the auth header hold.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Only http until UseTls widens this to https.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  // Every callback gets this client and reaches the request in progress through answer_.
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &THttpClient::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &THttpClient::OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  // Called when the connection is ready and the request is about to go out; OnRequestSent starts
  // the wait for the headers there.
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &THttpClient::OnRequestSent);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
  // The open and close callbacks keep sockets_ as the list of libcurl's open sockets, for
  // ReadTimedOut.
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &THttpClient::OnSocketOpened);
  curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &THttpClient::OnSocketClosed);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  // The status line of a proxy's CONNECT answer is not the server's answer.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Our own headers (Authorization) go to the server only, never to a proxy.
  curl_easy_setopt(h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  // Checks the server certificate and that it matches the host name.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl's own default connect limit is 300 s; no limit is the longest it takes.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
}

THttpClient::~THttpClient() {
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
}

void THttpClient::SetTimeouts(int32_t connectSeconds, int32_t readSeconds) {
  if (!easy_) return;
  const long connectMs = Millis(connectSeconds);
  // A connect limit of 0 or less becomes INT_MAX ms, as in the constructor, because 0 would bring
  // back libcurl's default.
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, connectMs > 0 ? connectMs : static_cast<long>(INT_MAX));
  // 0 turns ReadTimedOut off entirely.
  readTimeoutMs_ = Millis(readSeconds);
}

void THttpClient::SetUserAgent(std::string userAgent) {
  // Only records the failure; the user agent already set is kept, and the next Perform throws.
  if (userAgent.find_first_of("\r\n") != std::string::npos) {
    FailWith("The user agent holds a line break and cannot be sent as a header");
    return;
  }
  userAgent_ = std::move(userAgent);
}

void THttpClient::SetBasicAuth(std::string_view user, std::string_view pass) {
  // User and password are joined by a colon and Base64-encoded: "a" and "b" give "YTpi".
  std::string credentials(user);
  credentials += ':';
  credentials.append(pass);
  authHeader_ = "Authorization: Basic " + Base64Encode(credentials);
}

void THttpClient::UseTls(const THttpTlsLayer& tls) {
  if (!easy_) return;
  // tls_ lets Perform accept https addresses, and makes ReadTimedOut time the TLS handshake.
  tls_ = true;
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  if (!tls.CaFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, tls.CaFile.c_str());
  if (!tls.CaDir.empty()) curl_easy_setopt(easy_, CURLOPT_CAPATH, tls.CaDir.c_str());
}

void THttpClient::UseSocksProxy(const TSocksSettings& socks) {
  if (!easy_) return;
  // A blank host fails the check rather than sending it without the proxy.
  if (Trim(socks.Host).empty()) {
    FailWith("The SOCKS proxy of the options has no server");
    return;
  }
  // The default, SOCKS 5 with host names, has the proxy resolve the name.
  long type = CURLPROXY_SOCKS5_HOSTNAME;
  if (socks.Version == TSocksVersion::Socks4) type = CURLPROXY_SOCKS4;
  if (socks.Version == TSocksVersion::Socks4A) type = CURLPROXY_SOCKS4A;
  const std::string host = BracketIfIpv6(Trim(socks.Host));
  curl_easy_setopt(easy_, CURLOPT_PROXY, host.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROXYPORT, static_cast<long>(socks.Port));
  curl_easy_setopt(easy_, CURLOPT_PROXYTYPE, type);
  const char* version = type == CURLPROXY_SOCKS4 ? "4" : type == CURLPROXY_SOCKS4A ? "4A" : "5";
  via_ = std::string(" through the SOCKS ") + version + " proxy " + host + ":" + std::to_string(socks.Port);
  // A password is sent only with SOCKS 5, and only when a user name is given; an empty user name
  // offers no authentication.
  if (socks.Version == TSocksVersion::Socks5) {
    if (socks.Username.empty()) {
      curl_easy_setopt(easy_, CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_NONE));
    } else {
      curl_easy_setopt(easy_, CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, socks.Username.c_str());
      curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, socks.Password.c_str());
    }
  } else if (!socks.Username.empty()) {
    // SOCKS 4 and 4A send the user name as their user id.
    curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, socks.Username.c_str());
  }
}

void THttpClient::UseHttpProxy(const std::string& host, int32_t port, const std::string& user,
                               const std::string& pass) {
  if (!easy_) return;
  if (Trim(host).empty()) {
    FailWith("The HTTP proxy of the options has no server");
    return;
  }
  const std::string server = BracketIfIpv6(Trim(host));
  curl_easy_setopt(easy_, CURLOPT_PROXY, server.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROXYPORT, static_cast<long>(port));
  curl_easy_setopt(easy_, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  via_ = " through the HTTP proxy " + server + ":" + std::to_string(port);
  // Basic authentication to the proxy only when a user name is given.
  if (!user.empty()) {
    curl_easy_setopt(easy_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, pass.c_str());
  }
}

size_t THttpClient::OnHeader(char* data, size_t size, size_t count, void* self) {
  // Called once for each header line, each status line included. Returning less than n makes
  // libcurl stop the transfer, which is how the header limit ends it.
  Answer& a = *static_cast<THttpClient*>(self)->answer_;
  const size_t n = size * count;
  a.HeaderBytes += n;
  if (a.HeaderBytes > kMaxHeaderBytes) {
    a.Failure = "the answer's headers exceed " + std::to_string(kMaxHeaderBytes / 1024) + " KiB";
    return 0;
  }
  const std::string_view line(data, n);
  // A status line starts a new block, so a Location from an earlier 1xx block cannot carry over
  // into it.
  if (StartsWith(line, "HTTP/")) {
    a.StatusLine = WithoutLineEnd(line);
    a.Code = ParseStatusCode(a.StatusLine);
    a.Location.clear();
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    // A 100 Continue (or other 1xx) block is followed by the real answer.
    if (a.Code >= 100 && a.Code < 200) return n;
    const bool follow = static_cast<THttpClient*>(self)->followRedirects_;
    // On request 3 of 15 with redirects followed, a 301 with a Location sets WillFollow; on
    // request 15 such a redirect counts as success and is not followed. A 304 is neither, so
    // Perform throws its status line.
    const bool redirect = a.Code >= 300 && a.Code < 400 && a.Code != 304;
    a.WillFollow = redirect && follow && a.RequestNo < kMaxRequests && !a.Location.empty();
    a.Success = (a.Code >= 200 && a.Code < 300) || (redirect && follow && a.RequestNo == kMaxRequests);
    // The body of a redirect that is followed, or of a failed answer, is discarded.
    a.NeedBody = !a.WillFollow && a.Success && a.TextIsBody;
    a.HeadersDone = true;
    // The first stretch of the body starts when the headers end.
    a.StretchStart = Clock::now();
    return n;
  }
  // The header name is matched without regard to case, and the value after the colon is trimmed.
  if (line.size() > 9 && SameTextAscii(line.substr(0, 9), "location:")) a.Location = Trim(line.substr(9));
  return n;
}

size_t THttpClient::OnWrite(char* data, size_t size, size_t count, void* self) {
  Answer& a = *static_cast<THttpClient*>(self)->answer_;
  const size_t n = size * count;
  // Every byte counts toward the stretch, kept or discarded, so a body that is being discarded is
  // still checked for stalling.
  a.StretchBytes += n;
  if (!a.NeedBody) {
    a.Discarded += n;
    // Past 64 KiB the transfer is stopped by returning 0, and CutOnPurpose makes RunTransfer treat
    // the resulting write error as success.
    if (a.Discarded > kMaxDiscardedBytes) {
      a.CutOnPurpose = true;
      return 0;
    }
    return n;
  }
  try {
    if (a.OnBody && *a.OnBody) (*a.OnBody)(data, n);
  } catch (...) {
    a.BodyError = std::current_exception();
    return 0;
  }
  return n;
}

int THttpClient::OnSocketOpened(void* self, int fd, int) {
  // The purpose argument is ignored; each socket libcurl opens is recorded, and CURL_SOCKOPT_OK
  // keeps it.
  static_cast<THttpClient*>(self)->sockets_.push_back(fd);
  return CURL_SOCKOPT_OK;
}

int THttpClient::OnSocketClosed(void* self, int fd) {
  auto& sockets = static_cast<THttpClient*>(self)->sockets_;
  sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
  // The close callback replaces libcurl's own close, so it must close the descriptor itself.
  return ::close(fd);
}

int THttpClient::OnRequestSent(void* self, char*, char*, int, int) {
  // Sent starts the read-timeout wait for the answer's headers.
  Answer& a = *static_cast<THttpClient*>(self)->answer_;
  a.Sent = true;
  a.SentAt = Clock::now();
  return CURL_PREREQFUNC_OK;
}

bool THttpClient::ReadTimedOut(long& waitMs) {
  Answer& a = *answer_;
  // Three phases: a body stretch after the headers, the wait for the headers after sending, and
  // the handshakes after the TCP connection. For a 10 s limit, a stretch that brings 500 bytes
  // fails, and one that brings 5000 starts a new stretch.
  if (readTimeoutMs_ <= 0) return false;
  const auto limit = std::chrono::milliseconds(readTimeoutMs_);
  const std::string seconds = std::to_string(readTimeoutMs_ / 1000) + " s";
  const auto now = Clock::now();
  Clock::time_point deadline;
  if (a.HeadersDone) {
    if (now - a.StretchStart >= limit) {
      if (a.StretchBytes < kMinBytesPerStretch) {
        a.Failure = "read timed out: the body brought " + std::to_string(a.StretchBytes) + " bytes in " + seconds;
        return true;
      }
      a.StretchStart = now;
      a.StretchBytes = 0;
    }
    deadline = a.StretchStart + limit;
  } else if (a.Sent) {
    if (now - a.SentAt >= limit) {
      a.Failure = "read timed out: no complete answer within " + seconds;
      return true;
    }
    deadline = a.SentAt + limit;
  } else {
    // Connected but not yet ready for the request: a proxy or TLS handshake
    // waits for the peer like any read. libcurl tells the connect time only
    // once every handshake is done, so the sockets are asked themselves.
    if (!tls_ && via_.empty()) return false;
    // The first socket with a peer address marks the TCP connection; until then only the connect
    // timeout applies.
    if (!a.Connected) {
      for (int fd : sockets_) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
          a.Connected = true;
          a.ConnectedAt = now;
          break;
        }
      }
      if (!a.Connected) return false;
    }
    deadline = a.ConnectedAt + limit;
    if (now >= deadline) {
      a.Failure = "read timed out: the proxy or TLS handshake did not finish within " + seconds;
      return true;
    }
  }
  // The wait lasts until the deadline, bounded to 1 to 1000 ms: 2.3 s left gives 1000, and 0.4 ms
  // left gives 1, which keeps the loop from spinning.
  waitMs = std::clamp<long>(
      static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()), 1, 1000);
  return false;
}

std::string THttpClient::RunTransfer() {
  Answer& a = *answer_;
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, a.ErrorText);
  // The easy handle stays configured between requests; only adding it to the multi handle starts
  // the transfer.
  curl_multi_add_handle(multi_, easy_);
  for (;;) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK) {
      a.Failure = curl_multi_strerror(mc);
      break;
    }
    // No running transfer means this request is over, whether it succeeded or failed.
    if (!running) break;
    long waitMs = 1000;
    if (ReadTimedOut(waitMs)) break;
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(waitMs), nullptr);
  }
  CURLcode result = CURLE_OK;
  int left = 0;
  // All queued messages are read; the result of the DONE message is the transfer's outcome.
  while (CURLMsg* m = curl_multi_info_read(multi_, &left))
    if (m->msg == CURLMSG_DONE) result = m->data.result;
  curl_multi_remove_handle(multi_, easy_);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, nullptr);

  // Precedence: an exception from onBody, then the client's own failures (header limit, read
  // timeout, a multi error), then libcurl's result.
  if (a.BodyError) std::rethrow_exception(a.BodyError);
  if (!a.Failure.empty()) return a.Failure;
  if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && a.CutOnPurpose)) return "";
  return a.ErrorText[0] ? std::string(a.ErrorText) : std::string(curl_easy_strerror(result));
}

std::string THttpClient::Perform(const std::string& address, THttpMethod method, const std::string& postBody,
                                 const std::function<void(const char*, size_t)>& onBody) {
  // A setup failure is reported before any connection is made.
  if (!setupError_.empty()) throw std::runtime_error(setupError_);

  UrlHandle url(curl_url());
  if (!url) throw std::runtime_error("Cannot create an HTTP client (libcurl)");
  // Rejects schemes other than http and https, and https on a client without TLS, naming the
  // context in the message.
  const auto checkScheme = [this](std::string_view target, const std::string& context) {
    const std::string scheme = SchemeOf(target);
    if (scheme != "HTTP" && scheme != "HTTPS")
      throw std::runtime_error(context + "\"" + std::string(target) + "\" is not an http:// or https:// address");
    if (scheme == "HTTPS" && !tls_)
      throw std::runtime_error(context + "\"" + std::string(target) +
                               "\" needs TLS, which an HTTP item does not use: check it with an HTTPS item");
  };
  checkScheme(address, "Address ");
  // CURLU_NON_SUPPORT_SCHEME lets the parser take any scheme; the scheme was already checked.
  if (CURLUcode uc = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME);
      uc != CURLUE_OK)
    throw std::runtime_error("Address \"" + address + "\" cannot be used: " + curl_url_strerror(uc));
  // The origin is taken once from the item's address; later requests carry the auth header only
  // while their origin matches it.
  const std::string origin = authHeader_.empty() ? std::string() : OriginOf(url.get());

  THttpMethod current = method;
  // The loop ends only by return or throw; WillFollow is never set on request kMaxRequests, which
  // bounds the chain.
  for (int requestNo = 1;; ++requestNo) {
    const std::string full = GetPart(url.get(), CURLUPART_URL);
    curl_easy_setopt(easy_, CURLOPT_URL, full.c_str());
    // The method is set again on every request because a 302 or 303 switches it to GET.
    switch (current) {
      case THttpMethod::Head:
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        break;
      case THttpMethod::Get:
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        break;
      case THttpMethod::Post:
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody.size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, postBody.c_str());
        break;
    }
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION,
                     static_cast<long>(current == THttpMethod::Post ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    // Null removes the User-Agent header altogether.
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, userAgent_.empty() ? nullptr : userAgent_.c_str());
    HeaderList headers;
    // A fresh header list per request, freed at the end of the iteration; it is detached from the
    // easy handle on both paths first, so libcurl never holds a freed list.
    if (!authHeader_.empty() && OriginOf(url.get()) == origin)
      headers.reset(curl_slist_append(nullptr, authHeader_.c_str()));
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers.get());

    // The Answer lives on this stack frame; answer_ is cleared on both paths, so no callback can
    // reach it once it is gone.
    Answer a;
    a.RequestNo = requestNo;
    a.TextIsBody = method != THttpMethod::Head;
    a.OnBody = &onBody;
    answer_ = &a;
    std::string failure;
    try {
      failure = RunTransfer();
    } catch (...) {
      answer_ = nullptr;
      curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
      throw;
    }
    answer_ = nullptr;
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);

    // Messages are made only when needed: most checks succeed.
    const auto what = [&] { return std::string(MethodName(current)) + " " + ShownAddress(url.get()) + via_; };
    if (!failure.empty()) throw std::runtime_error(what() + " failed: " + failure);
    // A transfer that ended without a status line, or without the end of the headers, is reported
    // as no answer.
    if (a.StatusLine.empty() || !a.HeadersDone) throw std::runtime_error(what() + " failed: no answer");
    if (a.WillFollow) {
      // The Location is resolved against a copy of the current URL, so relative targets work;
      // spaces and characters that need encoding are accepted.
      UrlHandle next(curl_url_dup(url.get()));
      if (!next) throw std::runtime_error("Cannot create an HTTP client (libcurl)");
      const auto context = [&] { return "Redirect from " + ShownAddress(url.get()) + " to "; };
      if (CURLUcode uc = curl_url_set(next.get(), CURLUPART_URL, a.Location.c_str(),
                                      CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE);
          uc != CURLUE_OK)
        throw std::runtime_error(context() + "\"" + a.Location + "\" failed: " + curl_url_strerror(uc));
      const std::string target = ShownAddress(next.get());
      // checkScheme is called only for a target that is not acceptable, so there it always throws
      // with the redirect in its message.
      if (const std::string scheme = SchemeOf(target); scheme != "HTTP" && (scheme != "HTTPS" || !tls_))
        checkScheme(target, context());
      url = std::move(next);
      // 302 and 303 switch to GET; 301, 307 and 308 keep the method, and a POST resends its body.
      if (a.Code == 302 || a.Code == 303) current = THttpMethod::Get;
      continue;
    }
    // A final answer that is not a success, such as a 404 or a 304, is thrown as its status line.
    if (a.Success) return a.StatusLine;
    throw std::runtime_error(a.StatusLine);
  }
}
