#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "UnitBaseMonitorItem.h"

enum class THttpMethod : uint8_t { Head = 0, Get = 1, Post = 2 };

// Trusted roots of an HTTPS check: the system store, or the files that
// SSL_CERT_FILE / SSL_CERT_DIR name (libcurl does not read those itself).
struct THttpTlsLayer {
  std::string CaFile;
  std::string CaDir;
  static THttpTlsLayer FromEnvironment();
};

// One HTTP client on libcurl, made fresh for every check. It follows
// redirects itself so that the rules of a check hold exactly: at most
// kMaxRequests requests, GET after 302 and 303, the same method after any
// other redirect, HTTP/1.1 for HEAD and GET and HTTP/1.0 for POST.
class THttpClient {
 public:
  static constexpr int kMaxRequests = 15;

  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  void SetFollowRedirects(bool follow) { followRedirects_ = follow; }
  // Seconds; 0 means no limit. The connect timeout covers the TCP
  // connection, the proxy's handshake and the TLS handshake. The read timeout
  // bounds the handshakes after the TCP connection and the wait for the
  // answer's headers after the request is sent, and each read-timeout-long
  // stretch of a body must bring at least kMinBytesPerStretch bytes (or its
  // end), so that a peer which stalls or trickles ends the check instead of
  // holding it.
  void SetTimeouts(int32_t connectSeconds, int32_t readSeconds);
  // Empty: no User-Agent header at all. A line break in it would end the
  // header and start another, so such a value fails the check instead.
  void SetUserAgent(std::string userAgent);
  // Basic authentication, sent with the first request. Redirects carry it
  // only to the origin (scheme, host and port) of the item's own address.
  void SetBasicAuth(std::string_view user, std::string_view pass);
  void UseTls(const THttpTlsLayer& tls);
  void UseSocksProxy(const TSocksSettings& socks);
  void UseHttpProxy(const std::string& host, int32_t port, const std::string& user, const std::string& pass);
  // Makes the next Perform fail with message before it sends anything.
  void FailWith(std::string message) { setupError_ = std::move(message); }

  // Sends the request and follows redirects. Returns the status line of the
  // final answer, exactly as sent. The body of a successful final answer
  // (chunked coding removed) is handed to onBody piece by piece and never
  // kept. Throws std::runtime_error with the status line when the final
  // answer is not a success, or with what was being done, where, and why.
  std::string Perform(const std::string& address, THttpMethod method, const std::string& postBody,
                      const std::function<void(const char*, size_t)>& onBody);

  static constexpr size_t kMinBytesPerStretch = 1024;
  static constexpr size_t kMaxHeaderBytes = 256 * 1024;

 private:
  struct Answer;
  // Runs one request; returns why it failed, or nothing.
  std::string RunTransfer();
  // Applies the read timeout to the transfer in progress; sets how long the
  // next wait may last.
  bool ReadTimedOut(long& waitMs);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static int OnRequestSent(void* self, char*, char*, int, int);
  static int OnSocketOpened(void* self, int fd, int purpose);
  static int OnSocketClosed(void* self, int fd);

  void* easy_ = nullptr;
  void* multi_ = nullptr;
  bool followRedirects_ = false;
  int64_t readTimeoutMs_ = 0;
  std::string userAgent_;
  std::string authHeader_;
  bool tls_ = false;
  std::string setupError_;
  std::string via_;  // the proxy, for messages
  Answer* answer_ = nullptr;
  std::vector<int> sockets_;  // libcurl's open sockets
};
