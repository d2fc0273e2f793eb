#pragma once

#include <string>
#include <vector>

#include "PeerProcess.h"

// An nginx started by a test on 127.0.0.1 with its own configuration, prefix,
// pid file and logs in folder (which must exist), in the foreground, killed
// when the object goes. serverBlocks is the text inside "http { }": the
// server blocks of the test. The constructor waits until every port of ports
// accepts connections and throws std::runtime_error (with nginx's error log)
// when one does not.
class NginxServer {
 public:
  NginxServer(const std::string& folder, const std::string& serverBlocks, const std::vector<int>& ports,
              int workerProcesses = 1);

  // A plain server block serving root on port; extra goes inside the block.
  static std::string Site(int port, const std::string& root, const std::string& extra = "");
  // The same over TLS with the certificate and key given.
  static std::string TlsSite(int port, const std::string& root, const std::string& certFile,
                             const std::string& keyFile, const std::string& extra = "");

  pid_t Pid() const { return process_.Pid(); }

 private:
  PeerProcess process_;
};
