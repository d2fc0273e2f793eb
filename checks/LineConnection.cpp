/*
 * Holds a TCP connection, optionally through a SOCKS proxy and optionally wrapped in TLS, that
 * sends CRLF-terminated command lines and parses line-based replies. Connect resolves and connects
 * within one connect deadline and runs the SOCKS handshake over the raw socket. Only after that
 * can StartTls put a TLS session between reply reading and the socket. Every read or write sets
 * the deadline in TState that the raw I/O waits against. A failure closes the connection and
 * rethrows as EConnectionError naming host:port. The SMTP helpers at the end build greeting, AUTH
 * LOGIN and QUIT on top of Command.
 */
#include "LineConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ProtectedValue.h"  // Base64Encode
#include "SocketUtil.h"
#include "SocksClient.h"
#include "TlsSession.h"

namespace {

using Clock = std::chrono::steady_clock;

TDeadline DeadlineAfter(int timeoutMs) {
  // A timeout of 0 or less means no deadline at all.
  return timeoutMs > 0 ? Clock::now() + std::chrono::milliseconds(timeoutMs) : kNoDeadline;
}

// Waits until fd is ready for events; false when the deadline passed.
bool WaitFor(int fd, short events, TDeadline deadline) {
  pollfd p{fd, events, 0};
  return PollUntil(p, deadline) != 0;  // after a failed poll the next call reports the error
}

std::string HostPortText(const std::string& host, int port) {
  // An IPv6 literal is bracketed, e.g. "::1" and 25 give "[::1]:25".
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

// The addresses of host:port, or nullptr with error set.
std::shared_ptr<const addrinfo> Resolve(const std::string& host, int port, int family, TDeadline deadline,
                                        std::string& error) {
  try {
    return ResolveWithin(host, std::to_string(port).c_str(), family, SOCK_STREAM, deadline);
  } catch (const EResolveError& e) {
    error = e.TimedOut() ? std::string("Connect timed out (resolving the host name)")
                         : std::string("Host not found (") + e.what() + ")";
    return nullptr;
  }
}

// Opens a TCP connection to the first address of host that accepts, all
// within the deadline. Returns the socket (non-blocking) or -1 with error set.
int OpenTcp(const std::string& host, int port, TDeadline deadline, std::string& error) {
  if (port <= 0 || port > 65535) {
    error = "invalid port " + std::to_string(port);
    return -1;
  }
  std::shared_ptr<const addrinfo> addresses = Resolve(host, port, AF_UNSPEC, deadline, error);
  if (!addresses) return -1;
  // Preset so that an empty address list still reports "Host not found".
  error = "Host not found";
  for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
    // The socket is non-blocking, so connect returns EINPROGRESS and the wait below can honour the
    // deadline.
    TFd fd(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (fd.Get() < 0) {
      error = std::strerror(errno);
      continue;
    }
    int r = connect(fd.Get(), a->ai_addr, a->ai_addrlen);
    if (r < 0 && errno == EINPROGRESS) {
      // A timeout on one address ends the whole attempt instead of trying the next address.
      if (!WaitFor(fd.Get(), POLLOUT, deadline)) {
        error = "Connect timed out";
        return -1;
      }
      int soError = 0;
      socklen_t length = sizeof soError;
      // Once the socket is writable, SO_ERROR tells whether the connect succeeded. Its value is
      // put in errno so the shared failure path below reports it.
      getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &length);
      if (soError != 0) {
        errno = soError;
        r = -1;
      } else {
        r = 0;
      }
    }
    // Release hands the descriptor over to the caller.
    if (r == 0) return fd.Release();
    error = std::strerror(errno);
    // After a failed address, the next one is tried only while time remains.
    if (deadline != kNoDeadline && Clock::now() >= deadline) {
      error = "Connect timed out";
      return -1;
    }
  }
  return -1;
}

}  // namespace

struct TLineConnection::TState {
  // The connection counts as open exactly while a TState exists; Close destroys it.
  int fd = -1;
  std::unique_ptr<TTlsSession> tls;
  std::string input;   // received application bytes not yet taken as lines
  TDeadline deadline = kNoDeadline;  // of the wait in progress
  bool closing = false;

  // Raw socket I/O under the current deadline. Throws bare reasons; the
  // connection adds the peer.
  void SendRaw(std::string_view data) {
    while (!data.empty()) {
      // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal. While closing,
      // sends never block, and a full buffer drops the rest, so Close does not wait on the peer.
      ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL | (closing ? MSG_DONTWAIT : 0));
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (closing) return;
        if (!WaitFor(fd, POLLOUT, deadline)) throw std::runtime_error("Write timed out");
        continue;
      }
      throw std::runtime_error(std::strerror(errno));
    }
  }

  std::string ReceiveRaw() {
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // Returns whatever one recv delivered, at most 4096 bytes; lines are split out in NextLine.
      if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
      if (n == 0) throw std::runtime_error("Connection closed gracefully.");
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitFor(fd, POLLIN, deadline)) throw std::runtime_error("Read timed out");
        continue;
      }
      throw std::runtime_error(std::strerror(errno));
    }
  }

  std::string ReceiveExact(std::size_t count) {
    std::string out;
    while (out.size() < count) {
      char buffer[512];
      // Never asks for more than is still missing, so bytes after the SOCKS reply stay in the
      // socket for the next protocol layer.
      ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) throw std::runtime_error("Connection closed gracefully.");
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitFor(fd, POLLIN, deadline)) throw std::runtime_error("Read timed out");
        continue;
      }
      throw std::runtime_error(std::strerror(errno));
    }
    return out;
  }

  void Send(std::string_view data) {
    // Once TLS is active every application byte goes through it; the TLS session in turn uses
    // SendRaw and ReceiveRaw.
    if (tls)
      tls->Write(data);
    else
      SendRaw(data);
  }

  std::string Receive() { return tls ? tls->Read() : ReceiveRaw(); }
};

namespace {

std::string ReplyErrorText(const TLineReply& reply) {
  std::string text = reply.Text();
  if (!text.empty()) return text;
  // With no text, a reply is named by its code, or "-ERR" when the code is 0.
  return reply.Code ? "unexpected reply " + std::to_string(reply.Code) : "-ERR";
}

}  // namespace

EReplyError::EReplyError(TLineReply reply) : std::runtime_error(ReplyErrorText(reply)), reply_(std::move(reply)) {}

TLineConnection::TLineConnection() = default;

TLineConnection::~TLineConnection() { Close(); }

std::string TLineConnection::PeerText() const { return HostPortText(host_, port_); }

void TLineConnection::Fail(const std::string& reason) const { throw EConnectionError(PeerText() + ": " + reason); }

std::chrono::steady_clock::time_point TLineConnection::ReadDeadline() const { return DeadlineAfter(readTimeoutMs_); }

void TLineConnection::Connect(const std::string& host, int port, int connectTimeoutMs, int readTimeoutMs,
                              const std::optional<TSocksSettings>& socks) {
  // Any earlier connection is dropped first. Host, port and timeout are stored before the checks
  // so that Fail already names the peer.
  Close();
  host_ = host;
  port_ = port;
  readTimeoutMs_ = readTimeoutMs;
  if (host.empty()) Fail("no host name given");
  if (port <= 0 || port > 65535) Fail("invalid port " + std::to_string(port));
  // One deadline covers the name lookup, the TCP connect and the SOCKS handshake.
  TDeadline deadline = DeadlineAfter(connectTimeoutMs);
  std::string error;

  if (!socks) {
    int fd = OpenTcp(host, port, deadline, error);
    if (fd < 0) Fail(error);
    state_ = std::make_unique<TState>();
    state_->fd = fd;
    return;
  }

  std::string proxyText = SocksVersionName(socks->Version) + " proxy " + HostPortText(socks->Host, socks->Port);
  // SOCKS 4 carries only an IPv4 address, so the name is resolved here.
  std::optional<std::array<uint8_t, 4>> targetIpv4;
  if (socks->Version == TSocksVersion::Socks4) {
    std::shared_ptr<const addrinfo> addresses = Resolve(host, port, AF_INET, deadline, error);
    if (!addresses) Fail(error.empty() ? "Host not found" : error);
    // Only AF_INET was asked for, so the first address is a sockaddr_in.
    const auto* in = reinterpret_cast<const sockaddr_in*>(addresses->ai_addr);
    std::array<uint8_t, 4> bytes;
    std::memcpy(bytes.data(), &in->sin_addr, 4);
    targetIpv4 = bytes;
  }
  int fd = OpenTcp(socks->Host, socks->Port, deadline, error);
  if (fd < 0) Fail(proxyText + ": " + error);
  state_ = std::make_unique<TState>();
  state_->fd = fd;
  // The SOCKS exchange waits against the connect deadline, not the read timeout.
  state_->deadline = deadline;
  TSocksIo io{[this](std::string_view data) { state_->SendRaw(data); },
              [this](std::size_t count) { return state_->ReceiveExact(count); }};
  try {
    SocksHandshake(*socks, host, static_cast<uint16_t>(port), io, targetIpv4);
  } catch (const std::exception& e) {
    Close();
    std::string reason = e.what();
    // A timeout during the proxy handshake is reported as part of connecting.
    if (reason == "Read timed out" || reason == "Write timed out") reason = "Connect timed out";
    Fail(proxyText + ": " + reason);
  }
}

void TLineConnection::ConnectTls(const std::string& host, int port, int connectTimeoutMs, int readTimeoutMs,
                                 const std::optional<TSocksSettings>& socks, const std::string& serverName) {
  Connect(host, port, connectTimeoutMs, readTimeoutMs, socks);
  StartTls(serverName);
}

void TLineConnection::StartTls(const std::string& serverName) {
  if (!state_) Fail("not connected");
  if (state_->tls) Fail("TLS already active");
  // Bytes that arrived before the hand-shake were not protected; acting on
  // them after it would let an attacker inject replies.
  if (!state_->input.empty()) {
    Close();
    Fail("unexpected data before the TLS hand-shake");
  }
  // The transport holds a raw pointer to state; the session is owned by that same state, so it
  // cannot outlive it.
  TState* state = state_.get();
  TTlsSession::TTransport transport{[state](std::string_view data) { state->SendRaw(data); },
                                    [state] { return state->ReceiveRaw(); }};
  try {
    // The hand-shake runs under the read timeout.
    state_->deadline = ReadDeadline();
    // With no server name given, the host connected to is used as the TLS name.
    auto tls = std::make_unique<TTlsSession>(serverName.empty() ? host_ : serverName, std::move(transport));
    tls->Handshake();
    // tls is set only after a completed hand-shake, so Send and Receive stay raw until then.
    state_->tls = std::move(tls);
  } catch (const std::exception& e) {
    Close();
    Fail(e.what());
  }
}

void TLineConnection::Write(std::string_view data) {
  if (!state_) Fail("not connected");
  // Each write gets a fresh read-timeout deadline.
  state_->deadline = ReadDeadline();
  try {
    state_->Send(data);
  } catch (const std::exception& e) {
    // A failed write closes the connection, so Connected reports false afterwards.
    Close();
    Fail(e.what());
  }
}

void TLineConnection::WriteLine(std::string_view line) {
  // A line break inside a user name or password would smuggle in a command.
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    Fail("refusing to send a command that holds a line break or NUL byte");
  std::string data(line);
  data += "\r\n";
  Write(data);
}

std::string TLineConnection::NextLine(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // NextLine assumes state_ exists; its callers check first.
    if (std::optional<std::string> line = TakeLine(state_->input, maxLineLength_)) return *line;
    state_->deadline = deadline;
    // Received bytes are appended to input, and bytes after a complete line stay there for the
    // next call.
    state_->input += state_->Receive();
  }
}

TLineReply TLineConnection::ReadParsed(TReplyParser& parser) {
  if (!state_) Fail("not connected");
  // One deadline is taken for the whole reply, so every line of a multi-line reply must arrive
  // within one read timeout.
  TDeadline deadline = ReadDeadline();
  try {
    while (!parser.AddLine(NextLine(deadline))) {
    }
    return parser.Reply();
  } catch (const std::exception& e) {
    Close();
    Fail(e.what());
  }
}

std::string TLineConnection::ReadLine() {
  if (!state_) Fail("not connected");
  try {
    // A single line gets its own fresh deadline.
    return NextLine(ReadDeadline());
  } catch (const std::exception& e) {
    Close();
    Fail(e.what());
  }
}

TLineReply TLineConnection::ReadReply() {
  TReplyParser parser(TReplyStyle::Numeric);
  return ReadParsed(parser);
}

TLineReply TLineConnection::ReadPop3Reply(bool multiLine) {
  TReplyParser parser(TReplyStyle::Pop3, multiLine);
  return ReadParsed(parser);
}

TLineReply TLineConnection::ReadReplyExpect(std::initializer_list<int> codes) {
  TLineReply reply = ReadReply();
  for (int code : codes)
    if (reply.Code == code) return reply;
  // A code outside the list throws EReplyError and leaves the connection open.
  throw EReplyError(std::move(reply));
}

TLineReply TLineConnection::Command(std::string_view line, std::initializer_list<int> codes) {
  WriteLine(line);
  return ReadReplyExpect(codes);
}

TLineReply TLineConnection::Pop3Command(std::string_view line, bool multiLine) {
  WriteLine(line);
  TLineReply reply = ReadPop3Reply(multiLine);
  // A -ERR answer throws EReplyError with the reply, and the connection stays open.
  if (!reply.Ok) throw EReplyError(std::move(reply));
  return reply;
}

void TLineConnection::Close() {
  if (!state_) return;
  // closing is set first so the TLS shutdown's writes never block.
  state_->closing = true;
  if (state_->tls) state_->tls->Shutdown();
  if (state_->fd >= 0) close(state_->fd);
  // Resetting state_ makes a second Close return at once.
  state_.reset();
}

bool TLineConnection::Connected() const { return state_ != nullptr; }

bool TLineConnection::IsTls() const { return state_ && state_->tls; }

TLineReply SmtpGreet(TLineConnection& connection) {
  connection.ReadReplyExpect({220});
  std::string name = LocalHostName();
  connection.WriteLine("EHLO " + name);
  TLineReply ehlo = connection.ReadReply();
  // A server that refuses EHLO is greeted with HELO instead.
  if (ehlo.Code == 250) return ehlo;
  connection.Command("HELO " + name, {250});
  // The HELO fallback returns a bare 250 reply with no lines, so no extension such as AUTH or
  // STARTTLS is ever found in it.
  TLineReply none;
  none.Code = 250;
  return none;
}

namespace {

// The mechanisms of the EHLO line "AUTH LOGIN PLAIN" or the old "AUTH=LOGIN".
bool AuthLineLists(std::string_view line, std::string_view mechanism) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    // Both separators split, so "AUTH LOGIN PLAIN" and "AUTH=LOGIN" both yield the words AUTH and
    // LOGIN. Words are upper-cased, so the mechanism must be passed in upper case.
    if (c == ' ' || c == '=') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty() || words[0] != "AUTH") return false;
  for (std::size_t i = 1; i < words.size(); ++i)
    if (words[i] == mechanism) return true;
  return false;
}

bool EhloListsKeyword(const TLineReply& reply, std::string_view keyword) {
  // The first line is the server's greeting, not an extension.
  for (std::size_t i = 1; i < reply.Lines.size(); ++i) {
    std::string upper;
    for (char c : reply.Lines[i]) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A keyword matches alone or followed by a space and parameters, so "STARTTLSX" does not
    // count.
    if (upper == keyword || upper.starts_with(std::string(keyword) + " ")) return true;
  }
  return false;
}

}  // namespace

bool SmtpOffersAuthLogin(const TLineReply& ehloReply) {
  // The greeting line is skipped, as in EhloListsKeyword.
  for (std::size_t i = 1; i < ehloReply.Lines.size(); ++i)
    if (AuthLineLists(ehloReply.Lines[i], "LOGIN")) return true;
  return false;
}

bool SmtpOffersStartTls(const TLineReply& ehloReply) { return EhloListsKeyword(ehloReply, "STARTTLS"); }

bool SmtpAuthLogin(TLineConnection& connection, const TLineReply& ehloReply, const std::string& user,
                   const std::string& password) {
  // Nothing is sent when there is no user or the server offers no AUTH LOGIN; the caller learns
  // this from false.
  if (user.empty() || !SmtpOffersAuthLogin(ehloReply)) return false;
  // The command and the user name must each draw 334, and the password 235; any other reply throws
  // EReplyError.
  connection.Command("AUTH LOGIN", {334});
  connection.Command(Base64Encode(user), {334});
  connection.Command(Base64Encode(password), {235});
  return true;
}

void SmtpQuit(TLineConnection& connection) {
  // Close runs only after a 221 reply; any other reply throws and leaves the connection to the
  // destructor.
  connection.Command("QUIT", {221});
  connection.Close();
}

std::string LocalHostName() {
  char name[256] = {};
  // One byte is held back so the name stays NUL-terminated even when truncated. A failure or an
  // empty name gives "localhost".
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}
