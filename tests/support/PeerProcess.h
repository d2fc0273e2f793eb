#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A real server program started by a test on loopback, killed (the whole
// process group) when the object goes.
class PeerProcess {
 public:
  PeerProcess() = default;
  PeerProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
              const std::string& logFile = "");
  ~PeerProcess();
  PeerProcess(PeerProcess&& other) noexcept;
  PeerProcess& operator=(PeerProcess&& other) noexcept;
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Waits until host:port accepts TCP connections; false on timeout or when
  // the process died.
  bool WaitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                   const std::string& host = "127.0.0.1");
  bool Running();
  void Stop();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that is free right now.
int FreeTcpPort();
// Full path of a program, searching PATH and the sbin folders; empty when missing.
std::string FindProgram(const std::string& name);
// Runs a program (searched in PATH) to its end with its output going to
// logFile; its exit code, or -1 when it could not start or was killed.
int RunToEnd(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null");
// True when a TCP connection to host:port succeeds within the timeout.
bool CanConnect(int port, const std::string& host = "127.0.0.1",
                std::chrono::milliseconds timeout = std::chrono::milliseconds(200));
// Asks done() every step until it holds or the timeout has passed; whether it
// held.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(10));
