#pragma once

#include <netdb.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

using TDeadline = std::chrono::steady_clock::time_point;
inline constexpr TDeadline kNoDeadline = TDeadline::max();

// Owns a file descriptor and closes it when it goes.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd();
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  // Hands the descriptor over to the caller.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Waits until p.fd reports one of p.events. Returns 1 when it did (see
// p.revents), 0 when the deadline passed first, -1 with errno set when poll
// failed; an interrupted wait goes on.
int PollUntil(pollfd& p, TDeadline deadline);

// A failed name lookup; what() is the bare reason, the caller adds the name.
class EResolveError : public std::runtime_error {
 public:
  EResolveError(const std::string& reason, bool timedOut) : std::runtime_error(reason), timedOut_(timedOut) {}
  bool TimedOut() const { return timedOut_; }

 private:
  bool timedOut_;
};

// Resolves host (and service, a port number or nullptr) to the addresses of
// the given family and socket type, within the deadline. getaddrinfo has no
// timeout, so a slow lookup runs on a thread that is left behind when the
// limit passes. Throws EResolveError.
std::shared_ptr<const addrinfo> ResolveWithin(const std::string& host, const char* service, int family,
                                              int socketType, TDeadline deadline);
