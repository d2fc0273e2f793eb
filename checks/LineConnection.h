#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "LineReply.h"
#include "UnitBaseMonitorItem.h"  // TSocksSettings

// Any failure of a connection: resolving, connecting, the proxy, TLS, a
// timeout, the peer closing, a malformed reply. The message names host and
// port and the reason, e.g. "mail.example.com:25: Connection refused".
class EConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A well-formed reply that did not carry the expected code. The message is
// the server's reply text.
class EReplyError : public std::runtime_error {
 public:
  explicit EReplyError(TLineReply reply);
  const TLineReply& Reply() const { return reply_; }

 private:
  TLineReply reply_;
};

// One TCP connection to a line-protocol server (FTP, SMTP, POP3), directly or
// through a SOCKS 4, 4A or 5 proxy, optionally protected by TLS from the start
// or after STARTTLS. Timeouts are in milliseconds; 0 means none. The connect
// timeout bounds name resolution, the TCP connect (every address of the name
// in turn) and the proxy hand-shake; the read timeout bounds each awaited
// reply as a whole (and each write and TLS hand-shake), so a server that
// trickles bytes still ends within it.
class TLineConnection {
 public:
  TLineConnection();
  ~TLineConnection();
  TLineConnection(const TLineConnection&) = delete;
  TLineConnection& operator=(const TLineConnection&) = delete;

  // Opens the plain connection. Throws EConnectionError.
  void Connect(const std::string& host, int port, int connectTimeoutMs, int readTimeoutMs,
               const std::optional<TSocksSettings>& socks = std::nullopt);
  // Connect, then the TLS hand-shake at once (implicit TLS). serverName is
  // the name for SNI and certificate verification; empty means host.
  void ConnectTls(const std::string& host, int port, int connectTimeoutMs, int readTimeoutMs,
                  const std::optional<TSocksSettings>& socks = std::nullopt, const std::string& serverName = "");
  // TLS over the open connection (after STARTTLS / STLS / AUTH TLS was
  // accepted). The certificate chain is verified against the system store
  // (and SSL_CERT_FILE / SSL_CERT_DIR), its name against serverName (empty:
  // the host given to Connect).
  void StartTls(const std::string& serverName = "");

  void Write(std::string_view data);
  // Sends line followed by CR LF; a line holding CR, LF or NUL is refused.
  void WriteLine(std::string_view line);
  // Reads one line without its line end; throws on timeout, close, or a line
  // longer than the limit.
  std::string ReadLine();
  // Reads one FTP / SMTP reply (single or multi-line).
  TLineReply ReadReply();
  // Reads one POP3 reply; with multiLine, a "+OK" status line is followed by
  // a body up to the line ".", which is read too.
  TLineReply ReadPop3Reply(bool multiLine = false);
  // ReadReply, then EReplyError unless the code is one of those given.
  TLineReply ReadReplyExpect(std::initializer_list<int> codes);
  // Sends a command and reads its reply, expecting one of the codes.
  TLineReply Command(std::string_view line, std::initializer_list<int> codes);
  // Sends a POP3 command and reads its reply, which must be "+OK".
  TLineReply Pop3Command(std::string_view line, bool multiLine = false);

  // Closes at once; never throws. Safe to call more than once.
  void Close();
  bool Connected() const;
  bool IsTls() const;

  void SetReadTimeout(int readTimeoutMs) { readTimeoutMs_ = readTimeoutMs; }
  void SetMaxLineLength(std::size_t maxLength) { maxLineLength_ = maxLength; }
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  // "host:port" ("[::1]:25" for IPv6 literals), as used in messages.
  std::string PeerText() const;

 private:
  struct TState;
  std::chrono::steady_clock::time_point ReadDeadline() const;
  std::string NextLine(std::chrono::steady_clock::time_point deadline);
  TLineReply ReadParsed(TReplyParser& parser);
  [[noreturn]] void Fail(const std::string& reason) const;

  std::unique_ptr<TState> state_;
  std::string host_;
  int port_ = 0;
  int readTimeoutMs_ = 0;
  std::size_t maxLineLength_ = kMaxReplyLineLength;
};

// The SMTP steps that the SMTP check and the mail sender share.
//
// Reads the 220 greeting and greets with EHLO <local host name>, falling
// back to HELO when EHLO is not answered 250. Returns the EHLO reply (code
// 250 and no lines after a HELO fallback: no extensions).
TLineReply SmtpGreet(TLineConnection& connection);
// True when the EHLO reply lists LOGIN among its AUTH mechanisms.
bool SmtpOffersAuthLogin(const TLineReply& ehloReply);
// True when the EHLO reply lists STARTTLS.
bool SmtpOffersStartTls(const TLineReply& ehloReply);
// AUTH LOGIN with user and password (334, 334, 235), only when user is not
// empty and the server offers LOGIN; otherwise sends nothing. Returns
// whether it authenticated.
bool SmtpAuthLogin(TLineConnection& connection, const TLineReply& ehloReply, const std::string& user,
                   const std::string& password);
// QUIT, answered 221, then close.
void SmtpQuit(TLineConnection& connection);

// The name this machine greets servers with (EHLO); "localhost" when it has none.
std::string LocalHostName();
