/*
 * Runs a TLS client over two memory BIOs instead of a socket. The constructor sets up the context,
 * the session and peer verification. Handshake, Write and Read each loop the same way: call
 * OpenSSL, Flush whatever it produced to the transport, and when OpenSSL wants input, feed it the
 * bytes from one Receive. FailWith turns a failed call into an exception and reports certificate
 * verification before anything else. Handshake must finish before Write and Read carry application
 * data.
 */
#include "TlsSession.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// Empties OpenSSL's per-thread error queue into one "; "-joined text, which is empty when the
// queue held nothing. Every caller clears the queue before its own calls so that only its errors
// show up here.
std::string OpenSslErrors() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    // Keep only the reason part of "error:0A000086:SSL routines::certificate verify failed".
    std::string entry(buffer);
    std::size_t colon = entry.rfind(':');
    text += colon == std::string::npos ? entry : entry.substr(colon + 1);
  }
  return text;
}

}  // namespace

// ctx and ssl are owned here; once SSL_set_bio has run, ssl owns both BIOs.
struct TTlsSession::TImpl {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  BIO* network = nullptr;  // bytes received from the peer go in here
  BIO* outgoing = nullptr;  // bytes to send to the peer come out here

  // ssl is freed before the ctx it was made from.
  ~TImpl() {
    if (ssl) SSL_free(ssl);  // frees both BIOs
    if (ctx) SSL_CTX_free(ctx);
  }
};

TTlsSession::TTlsSession(const std::string& serverName, TTransport transport)
    : impl_(std::make_unique<TImpl>()), transport_(std::move(transport)), serverName_(serverName) {
  // Drops errors left over from earlier work, so the messages below name only this set-up.
  ERR_clear_error();
  impl_->ctx = SSL_CTX_new(TLS_client_method());
  if (!impl_->ctx) throw std::runtime_error("TLS set-up failed: " + OpenSslErrors());
  // With SSL_VERIFY_PEER and no callback, a chain that does not verify ends the handshake.
  // FailWith then reads the reason through SSL_get_verify_result.
  SSL_CTX_set_verify(impl_->ctx, SSL_VERIFY_PEER, nullptr);
  // Reads SSL_CERT_FILE / SSL_CERT_DIR when set, else the system store.
  SSL_CTX_set_default_verify_paths(impl_->ctx);
  impl_->ssl = SSL_new(impl_->ctx);
  if (!impl_->ssl) throw std::runtime_error("TLS set-up failed: " + OpenSslErrors());
  impl_->network = BIO_new(BIO_s_mem());
  impl_->outgoing = BIO_new(BIO_s_mem());
  // The BIOs must be freed here because ssl does not own them until SSL_set_bio. ctx and ssl are
  // freed by ~TImpl when impl_ is destroyed as the constructor throws.
  if (!impl_->network || !impl_->outgoing) {
    BIO_free(impl_->network);
    BIO_free(impl_->outgoing);
    throw std::runtime_error("TLS set-up failed: out of memory");
  }
  SSL_set_bio(impl_->ssl, impl_->network, impl_->outgoing);

  unsigned char address[16];
  bool isAddress = inet_pton(AF_INET, serverName.c_str(), address) == 1 ||
                   inet_pton(AF_INET6, serverName.c_str(), address) == 1;
  if (isAddress) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(impl_->ssl), serverName.c_str()) != 1)
      throw std::runtime_error("TLS set-up failed: invalid address " + serverName);
  } else {
    // Server Name Indication carries names only, never addresses.
    SSL_set_tlsext_host_name(impl_->ssl, serverName.c_str());
    // A certificate for "*.example.com" can still match, but a partial wildcard such as
    // "w*.example.com" never does.
    SSL_set_hostflags(impl_->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(impl_->ssl, serverName.c_str()) != 1)
      throw std::runtime_error("TLS set-up failed: invalid host name " + serverName);
  }
}

TTlsSession::~TTlsSession() = default;

void TTlsSession::Flush() {
  char buffer[16384];
  // Loops until the BIO holds nothing, sending at most 16384 bytes per Send.
  while (BIO_ctrl_pending(impl_->outgoing) > 0) {
    int n = BIO_read(impl_->outgoing, buffer, sizeof buffer);
    if (n <= 0) break;
    transport_.Send(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

void TTlsSession::FailWith(const std::string& doing, int result) {
  int error = SSL_get_error(impl_->ssl, result);
  long verify = SSL_get_verify_result(impl_->ssl);
  // The verify result is checked first because a rejected certificate also makes SSL_connect fail
  // with a less telling error.
  if (verify != X509_V_OK) {
    ERR_clear_error();
    throw std::runtime_error("TLS certificate verification failed: " +
                             std::string(X509_verify_cert_error_string(verify)));
  }
  // SSL_ERROR_ZERO_RETURN means the peer sent close_notify.
  if (error == SSL_ERROR_ZERO_RETURN) throw std::runtime_error("Connection closed gracefully.");
  std::string reason = OpenSslErrors();
  // With an empty queue the message falls back to the SSL_get_error code, e.g. "error 5".
  if (reason.empty()) reason = "error " + std::to_string(error);
  throw std::runtime_error(doing + " failed: " + reason);
}

void TTlsSession::Handshake() {
  ERR_clear_error();
  for (;;) {
    int result = SSL_connect(impl_->ssl);
    // Flushing before checking the result sends the client's final handshake flight on success,
    // and any alert on failure.
    Flush();
    if (result == 1) return;
    if (SSL_get_error(impl_->ssl, result) != SSL_ERROR_WANT_READ) FailWith("TLS handshake", result);
    std::string bytes = transport_.Receive();
    BIO_write(impl_->network, bytes.data(), static_cast<int>(bytes.size()));
  }
}

void TTlsSession::Write(std::string_view data) {
  ERR_clear_error();
  while (!data.empty()) {
    // Each call is capped at 1 << 20 = 1048576 bytes so the int cast cannot overflow. For example,
    // 3 MiB of data takes at least three successful rounds, each removing the written prefix.
    int result = SSL_write(impl_->ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
    Flush();
    if (result > 0) {
      data.remove_prefix(static_cast<std::size_t>(result));
      continue;
    }
    // Only SSL_ERROR_WANT_READ continues; the loop feeds the peer's bytes and retries the
    // remaining data.
    if (SSL_get_error(impl_->ssl, result) != SSL_ERROR_WANT_READ) FailWith("TLS write", result);
    std::string bytes = transport_.Receive();
    BIO_write(impl_->network, bytes.data(), static_cast<int>(bytes.size()));
  }
}

std::string TTlsSession::Read() {
  ERR_clear_error();
  char buffer[4096];
  for (;;) {
    // Each call returns at most 4096 bytes of application data; callers loop for more.
    int result = SSL_read(impl_->ssl, buffer, sizeof buffer);
    if (result > 0) return std::string(buffer, static_cast<std::size_t>(result));
    // Reading may produce bytes to send (a key update answer).
    Flush();
    if (SSL_get_error(impl_->ssl, result) != SSL_ERROR_WANT_READ) FailWith("TLS read", result);
    std::string bytes = transport_.Receive();
    BIO_write(impl_->network, bytes.data(), static_cast<int>(bytes.size()));
  }
}

// Sends close_notify and does not wait for the peer's answer. Any exception from the transport's
// Send is swallowed, and the error queue is cleared so nothing is left for later calls on this
// thread.
void TTlsSession::Shutdown() noexcept {
  try {
    ERR_clear_error();
    SSL_shutdown(impl_->ssl);
    Flush();
  } catch (...) {
  }
  ERR_clear_error();
}
