#pragma once

#include <chrono>
#include <strings.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "CheckTestKit.h"
#include "ScriptedServer.h"

// Reads one HTTP request (headers and a Content-Length body) as raw bytes;
// empty when the peer sent nothing.
inline std::string ReadRequest(ScriptedConnection& c) {
  std::string raw, line;
  size_t length = 0;
  while (c.ReadLine(line, std::chrono::seconds(5))) {
    raw += line + "\r\n";
    if (line.empty()) break;
    if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
      length = std::strtoul(line.c_str() + 15, nullptr, 10);
  }
  std::string body;
  for (int i = 0; i < 100 && body.size() < length; ++i) body += c.ReadSome(std::chrono::milliseconds(20));
  return raw + body;
}

// An answer with Content-Length, after which the server closes.
inline std::string Answer(const std::string& statusLine, const std::string& body = "",
                          const std::string& headers = "") {
  return statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The requests a scripted server received, in order.
class RequestLog {
 public:
  void Add(std::string request) {
    std::lock_guard<std::mutex> g(lock_);
    requests_.push_back(std::move(request));
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> requests_;
};

inline bool HasHeader(const std::string& request, const std::string& header) {
  return request.find("\r\n" + header + "\r\n") != std::string::npos;
}
