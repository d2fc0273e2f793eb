#include "SocketUtil.h"

#include <unistd.h>

#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

// poll()'s timeout for the time left; -1 waits without limit.
int PollTimeout(TDeadline deadline) {
  if (deadline == kNoDeadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

}  // namespace

TFd::~TFd() {
  if (fd_ >= 0) ::close(fd_);
}

int PollUntil(pollfd& p, TDeadline deadline) {
  for (;;) {
    // Checked first, so that a caller looping over a busy socket still stops in time.
    if (deadline != kNoDeadline && Clock::now() >= deadline) return 0;
    p.revents = 0;
    int r = ::poll(&p, 1, PollTimeout(deadline));
    if (r > 0) return 1;
    if (r < 0 && errno != EINTR) return -1;
  }
}
