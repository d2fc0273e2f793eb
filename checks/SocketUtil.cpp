/*
 * Provides the blocking-I/O helpers behind connections: a descriptor owner, a poll wait bounded by
 * a steady_clock deadline, and name resolution with a time limit. kNoDeadline stands for waiting
 * without limit throughout. ResolveWithin first tries the name as a numeric address inline; a real
 * lookup runs on a thread that shares its result through a shared_ptr, so that thread may finish
 * after the caller has given up.
 */
#include "SocketUtil.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// poll()'s timeout for the time left; -1 waits without limit.
int PollTimeout(TDeadline deadline) {
  if (deadline == kNoDeadline) return -1;
  // Rounded up, so 0.2 ms left becomes 1 ms rather than a zero-timeout poll that returns at once.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  // The cap only bounds one poll call; PollUntil polls again and rechecks the deadline.
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

struct TAddressList {
  addrinfo* list = nullptr;
  ~TAddressList() {
    if (list) freeaddrinfo(list);
  }
};

// The list's first entry, keeping the whole list alive.
std::shared_ptr<const addrinfo> FirstAddress(const std::shared_ptr<TAddressList>& addresses) {
  // Aliasing constructor: the pointer is the list head, but ownership is the TAddressList, which
  // frees the list when the last copy goes.
  return std::shared_ptr<const addrinfo>(addresses, addresses->list);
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
    // A poll that timed out returns 0 and loops back to the deadline check, which then returns 0.
    if (r < 0 && errno != EINTR) return -1;
  }
}

std::shared_ptr<const addrinfo> ResolveWithin(const std::string& host, const char* service, int family,
                                              int socketType, TDeadline deadline) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = socketType;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  const std::string serviceText = service ? service : "";
  auto result = std::make_shared<TAddressList>();
  if (getaddrinfo(host.c_str(), service, &hints, &result->list) == 0) return FirstAddress(result);
  // The pointer is cleared after the failed call, so the destructor frees nothing.
  result->list = nullptr;
  hints.ai_flags = AI_NUMERICSERV;

  struct TLookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    int error = 0;
    std::shared_ptr<TAddressList> addresses = std::make_shared<TAddressList>();
  };
  auto lookup = std::make_shared<TLookup>();
  const bool hasService = service != nullptr;
  // Captures copies of host, service and hints plus the shared lookup, because the detached thread
  // may run after this call has returned.
  auto run = [lookup, host, serviceText, hasService, hints] {
    addrinfo* list = nullptr;
    int status = getaddrinfo(host.c_str(), hasService ? serviceText.c_str() : nullptr, &hints, &list);
    // errno is read at once, as it is only used to explain EAI_SYSTEM.
    int error = errno;
    std::lock_guard<std::mutex> guard(lookup->lock);
    lookup->status = status;
    lookup->error = error;
    lookup->addresses->list = status == 0 ? list : nullptr;
    lookup->finished = true;
    lookup->done.notify_all();
  };
  if (deadline == kNoDeadline) {
    // Without a deadline the lookup runs on the calling thread.
    run();
  } else {
    std::thread(run).detach();
    std::unique_lock<std::mutex> guard(lookup->lock);
    if (!lookup->done.wait_until(guard, deadline, [&] { return lookup->finished; }))
      throw EResolveError("the name lookup timed out", true);
  }
  std::lock_guard<std::mutex> guard(lookup->lock);
  if (lookup->status != 0)
    throw EResolveError(lookup->status == EAI_SYSTEM ? std::strerror(lookup->error) : gai_strerror(lookup->status),
                        false);
  return FirstAddress(lookup->addresses);
}
