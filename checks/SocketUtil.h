#pragma once

#include <poll.h>

#include <chrono>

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
