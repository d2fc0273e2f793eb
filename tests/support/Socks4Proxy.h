#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A SOCKS 4 / 4A proxy on 127.0.0.1 for tests: it connects only to loopback
// targets, relays the bytes both ways, and records what each request asked
// for. With Refuse set it answers every request with code 91.
class Socks4Proxy {
 public:
  explicit Socks4Proxy(bool refuse = false);
  ~Socks4Proxy();
  Socks4Proxy(const Socks4Proxy&) = delete;
  Socks4Proxy& operator=(const Socks4Proxy&) = delete;

  int Port() const { return port_; }

  struct Request {
    std::string UserId;
    std::string HostName;  // empty for a plain SOCKS 4 request
    std::string Address;   // dotted IPv4 address of the request
    int Port = 0;
  };
  std::vector<Request> Requests();

 private:
  void AcceptLoop();
  void Serve(int fd);

  bool refuse_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  std::mutex lock_;
  std::vector<std::thread> threads_;
  std::vector<int> fds_;
  std::vector<Request> requests_;
};
