#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One accepted connection of a ScriptedServer, with the small socket API a
// test script needs to play a server exactly.
class ScriptedConnection {
 public:
  explicit ScriptedConnection(int fd) : fd_(fd) {}
  // Sends the bytes as they are.
  void Send(const std::string& data);
  // Reads one line without its CR LF; false when the peer closed or the
  // timeout passed.
  bool ReadLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads whatever arrives within the timeout.
  std::string ReadSome(std::chrono::milliseconds timeout);
  void Close();
  int Fd() const { return fd_; }

 private:
  int fd_;
  std::string buffer_;
};

// A TCP server on 127.0.0.1 that runs the script once per accepted
// connection, each on its own thread, and records the lines it was sent when
// the script uses ReadLine.
class ScriptedServer {
 public:
  using Script = std::function<void(ScriptedConnection&)>;
  explicit ScriptedServer(Script script, bool ipv6 = false);
  ~ScriptedServer();

  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

 private:
  void AcceptLoop();

  Script script_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptThread_;
  std::mutex lock_;
  std::vector<std::thread> connections_;
  std::vector<int> openFds_;
};
