/*
 * Implements a small SOCKS 4 and 4A proxy on a loopback port for tests. An accept thread hands
 * each client to its own Serve thread. Serve reads the 8-byte request, the zero-ended user id and
 * any host name, and records the request under the lock. It connects only to 127.x.x.x targets,
 * answers 90 or 91, then relays bytes both ways until either side closes or 30 s pass quietly. The
 * destructor stops accepting, shuts down client sockets to end the relays, and joins every thread.
 */
#include "Socks4Proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Each wait lasts up to 10 s, so a stalled client ends the read with false instead of holding the
// thread.
bool ReadExact(int fd, char* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10'000) <= 0) return false;
    ssize_t n = ::recv(fd, out + done, count - done, 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads one byte at a time up to the terminating zero; 1024 bytes without one counts as failure.
bool ReadZeroEnded(int fd, std::string& out) {
  char c;
  while (out.size() < 1024) {
    if (!ReadExact(fd, &c, 1)) return false;
    if (c == '\0') return true;
    out += c;
  }
  return false;
}

void SendAll(int fd, const char* data, size_t size) {
  while (size) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// A SOCKS 4 reply is version byte 0, then the code, then six bytes of port and address, sent here
// as zeros.
void Reply(int fd, unsigned char code) {
  const char reply[8] = {0, static_cast<char>(code), 0, 0, 0, 0, 0, 0};
  SendAll(fd, reply, sizeof reply);
}

// Connects to a loopback target only, so a test can never reach further.
int ConnectLoopback(const std::string& host, int port) {
  // Lookup is IPv4 only.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) != 127) continue;
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(list);
  return fd;
}

void Relay(int a, int b) {
  char buffer[4096];
  for (;;) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // No traffic on either side for 30 s ends the relay.
    if (::poll(p, 2, 30'000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR also lead to recv, whose 0 or error return ends the relay.
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      SendAll(i == 0 ? b : a, buffer, static_cast<size_t>(n));
    }
  }
}

}  // namespace

Socks4Proxy::Socks4Proxy(bool refuse) : refuse_(refuse) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("Socks4Proxy: bind");
  socklen_t length = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &length);
  port_ = ntohs(a.sin_port);
  ::listen(listenFd_, 16);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

Socks4Proxy::~Socks4Proxy() {
  stop_ = true;
  acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Shutdown wakes Serve threads blocked in poll or recv, so the joins below can finish.
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  for (int fd : fds_) ::close(fd);
  ::close(listenFd_);
}

// Returns a copy made under the lock, so a test can read it while connections are still being
// served.
std::vector<Socks4Proxy::Request> Socks4Proxy::Requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void Socks4Proxy::AcceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(lock_);
    fds_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void Socks4Proxy::Serve(int fd) {
  unsigned char head[8];
  // Only version 4 with command 1 (CONNECT) is served; anything else is dropped without a reply.
  if (!ReadExact(fd, reinterpret_cast<char*>(head), sizeof head) || head[0] != 4 || head[1] != 1) {
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
  Request request;
  // The port is big-endian in bytes 2 and 3; for example, 0x1F 0x90 gives 8080.
  request.Port = head[2] << 8 | head[3];
  char address[INET_ADDRSTRLEN];
  ::inet_ntop(AF_INET, head + 4, address, sizeof address);
  request.Address = address;
  // SOCKS 4A marks a host name by sending address 0.0.0.x with x nonzero; the name then follows
  // the user id.
  bool nameFollows = head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0;
  if (!ReadZeroEnded(fd, request.UserId) || (nameFollows && !ReadZeroEnded(fd, request.HostName))) {
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The request is recorded before any connect, so refused and failed requests are listed too.
    requests_.push_back(request);
  }
  // With refuse_ set, no connection is tried. Reply code 91 tells the client it was rejected, and
  // 90 that it was granted.
  int target = refuse_ ? -1 : ConnectLoopback(nameFollows ? request.HostName : request.Address, request.Port);
  if (target < 0) {
    Reply(fd, 91);
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
  Reply(fd, 90);
  Relay(fd, target);
  ::close(target);
  ::shutdown(fd, SHUT_RDWR);
}
