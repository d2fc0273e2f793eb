/*
 * Runs a loopback TCP server whose behaviour is a function supplied by the test. The constructor
 * binds an ephemeral port and starts an accept thread. Each accepted socket is recorded and gets
 * its own thread, which wraps it in a ScriptedConnection and runs the script. The destructor stops
 * accepting and shuts down every recorded socket so blocked scripts return. It joins all threads
 * before closing any descriptor. ReadLine and ReadSome share one buffer of bytes already received.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

// Loops because send may accept only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE; on error the rest of the data is dropped.
void ScriptedConnection::Send(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Serves a line from buffer_ first and reads more only when no newline is buffered, so bytes after
// the newline stay for the next call.
bool ScriptedConnection::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      // Dropping a trailing CR makes "HELO x\r\n" and "HELO x\n" both give "HELO x".
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffer_.erase(0, nl + 1);
      return true;
    }
    // The remaining time is recomputed on each round, so the timeout bounds the whole call, not
    // each recv.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // recv returns 0 when the peer closes; a partial line left in buffer_ is not returned.
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

// Starts from whatever ReadLine left buffered and keeps appending until the deadline. It returns
// early only when the peer closes or recv fails.
std::string ScriptedConnection::ReadSome(std::chrono::milliseconds timeout) {
  std::string out;
  std::swap(out, buffer_);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Uses shutdown rather than close, so the descriptor stays open until the server closes it in its
// destructor.
void ScriptedConnection::Close() { ::shutdown(fd_, SHUT_RDWR); }

// SO_REUSEADDR is set before bind. Port 0 in the zeroed address lets the kernel choose the port,
// which getsockname then reads back.
ScriptedServer::ScriptedServer(Script script, bool ipv6) : script_(std::move(script)) {
  listenFd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind ::1");
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin6_port);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ::listen(listenFd_, 64);
  // The thread starts last, after listenFd_ and port_ are set.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void ScriptedServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // A 50 ms poll lets the loop notice stop_ instead of blocking in accept.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    // The lock guards openFds_ and connections_ against the destructor.
    std::lock_guard<std::mutex> g(lock_);
    openFds_.push_back(fd);
    // Any exception from the script is swallowed, so a failing script ends only its own
    // connection. The socket is then shut down but not closed.
    connections_.emplace_back([this, fd] {
      ScriptedConnection c(fd);
      try {
        script_(c);
      } catch (...) {
      }
      ::shutdown(fd, SHUT_RDWR);
    });
  }
}

// Order matters. The accept thread is joined first so no new connection appears. Sockets are shut
// down under the lock to wake blocked reads. Threads are joined outside the lock, and descriptors
// close only after every script has finished with them.
ScriptedServer::~ScriptedServer() {
  stop_ = true;
  acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Unblock scripts still waiting on their peer.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(connections_);
  }
  for (auto& t : threads) t.join();
  std::lock_guard<std::mutex> g(lock_);
  for (int fd : openFds_) ::close(fd);
  ::close(listenFd_);
}
