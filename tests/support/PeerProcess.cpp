/*
 * Starts and stops test peer programs as child processes, and holds the socket and process helpers
 * those peers share. The constructor forks, puts the child in a process group of its own and runs
 * the program with its output sent to a log. Stop signals that whole group, first with SIGTERM and
 * then with SIGKILL, so any helper children of the peer die as well. WaitForPort repeats
 * CanConnect for as long as Running reports the child alive; the free functions serve the peer
 * wrappers.
 */
#include "PeerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

// Declared for posix_spawnp in RunToEnd, which hands the child this process's environment,
// including variables a test set with setenv.
extern char** environ;

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& logFile) {
  // execvp needs argv[0] as the program to look up, so an empty list is refused before any fork.
  if (argv.empty()) throw std::invalid_argument("PeerProcess: no program");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("PeerProcess: fork failed");
  // Child side: setpgid(0, 0) makes the child lead a new group whose id equals its pid, which
  // kill(-pid_) in Stop relies on. The parent also calls setpgid after fork, so the group exists
  // whichever process runs first.
  if (pid_ == 0) {
    ::setpgid(0, 0);
    // The env entries apply to the child only; overwrite flag 1 replaces a value the child
    // inherited.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    // Without a logFile, stdout and stderr go to /dev/null. O_APPEND lets several writers share
    // one log. If open fails, the child keeps the parent's streams.
    int out = ::open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    // Stdin comes from /dev/null, so the peer never waits on the test's terminal.
    int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    // These char pointers borrow from the argv strings, which stay alive until execvp replaces the
    // process image.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
}

// Destruction stops the peer, so an object going out of scope does not leave its program running.
PeerProcess::~PeerProcess() { Stop(); }

// Moving hands over the pid and sets the source to -1, so only one object stops a given process.
PeerProcess::PeerProcess(PeerProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

PeerProcess& PeerProcess::operator=(PeerProcess&& other) noexcept {
  if (this != &other) {
    // The process this object held is stopped before it takes over the other's.
    Stop();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

bool PeerProcess::Running() {
  if (pid_ <= 0) return false;
  int status;
  // With WNOHANG, waitpid returns 0 while the child still runs. Once the child has exited, this
  // call reaps it; later calls on that pid fail with -1, so Running stays false.
  return ::waitpid(pid_, &status, WNOHANG) == 0;
}

void PeerProcess::Stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  // Up to 100 checks, 20 ms apart, give the child about 2 s to exit after SIGTERM. After that it
  // gets SIGKILL and a blocking waitpid reaps it.
  for (int i = 0; i < 100; ++i) {
    int status;
    // A nonzero result means the child was reaped or is already gone. The group still gets SIGKILL
    // for any children that outlived it.
    if (::waitpid(pid_, &status, WNOHANG) != 0) {
      ::kill(-pid_, SIGKILL);  // leftover children of the group
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool CanConnect(int port, const std::string& host, std::chrono::milliseconds timeout) {
  // Any colon marks an IPv6 literal such as "::1"; otherwise host must be a dotted IPv4 address,
  // since inet_pton does no name lookup.
  const bool v6 = host.find(':') != std::string::npos;
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int rc;
  if (v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET6, host.c_str(), &a.sin6_addr);
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // On loopback, connect may finish at once (rc 0). EINPROGRESS means it is still under way, and
  // poll waits up to timeout for the socket to become writable.
  bool ok = rc == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    // A writable socket can also mean a failed connect, so SO_ERROR decides; for example, a
    // refused port leaves a nonzero error. A poll timeout (0) leaves ok false.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      ok = err == 0;
    }
  }
  ::close(fd);
  return ok;
}

// Checks every 30 ms and gives up at once when the child has exited, so a peer that crashed on
// start fails without waiting out the full timeout.
bool PeerProcess::WaitForPort(int port, std::chrono::milliseconds timeout, const std::string& host) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Running()) return false;
    if (CanConnect(port, host)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

// done is checked before the deadline, so a condition already true returns true even with a zero
// timeout, and one more check follows each sleep.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// Binding to port 0 lets the kernel pick an unused loopback port, which getsockname reads back
// before the socket is closed.
int FreeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Walks PATH and then the three sbin folders appended to it. Returns the first regular file that
// has the owner's execute bit set.
std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  size_t start = 0;
  // The <= test lets the last segment be checked too. An empty segment, as between "::", yields
  // "/name" at the root.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string candidate = path.substr(start, end - start) + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) && S_ISREG(st.st_mode)) return candidate;
    start = end + 1;
  }
  return "";
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& logFile) {
  if (argv.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdin is /dev/null and stdout is logFile opened for append; stderr is duplicated from stdout,
  // so both streams land in one file in order.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns nonzero when it could not start the program.
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal gives -1 instead of an exit code, the same value as a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
