#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A TLS client session that never touches the socket itself: OpenSSL works on
// memory buffers and the owner moves the bytes, so every wait runs under the
// owner's deadlines and a closed peer never raises SIGPIPE.
class TTlsSession {
 public:
  // Moves raw bytes: Send writes all of them, Receive returns at least one
  // byte or throws (timeout, closed).
  struct TTransport {
    std::function<void(std::string_view)> Send;
    std::function<std::string()> Receive;
  };

  // Verifies the peer's chain against the system store (SSL_CERT_FILE and
  // SSL_CERT_DIR honoured) and its name or IP address against serverName.
  TTlsSession(const std::string& serverName, TTransport transport);
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  // Throws std::runtime_error with the reason, e.g. "TLS certificate
  // verification failed: hostname mismatch".
  void Handshake();
  void Write(std::string_view data);
  // Returns at least one byte of application data; throws when the peer
  // closed ("Connection closed gracefully.") or on error.
  std::string Read();
  // Sends close_notify without waiting for the answer; never throws.
  void Shutdown() noexcept;

 private:
  void Flush();
  [[noreturn]] void FailWith(const std::string& doing, int result);

  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  TTransport transport_;
  std::string serverName_;
};
