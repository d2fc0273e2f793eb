#pragma once

#include <memory>
#include <string>

#include "PeerProcess.h"

// A PostgreSQL server of its own for one test: a fresh cluster in a
// temporary folder, listening on a free port of 127.0.0.1, with the
// superuser "postgres" logging in by password. PostgreSQL refuses to run as
// root, so under root the server runs as the "postgres" system user.
class PostgresPeer {
 public:
  // nullptr when PostgreSQL is not installed or did not start; why says what failed.
  static std::unique_ptr<PostgresPeer> Start(const std::string& password, std::string& why);
  ~PostgresPeer();
  PostgresPeer(const PostgresPeer&) = delete;
  PostgresPeer& operator=(const PostgresPeer&) = delete;

  int Port() const { return port_; }

 private:
  PostgresPeer() = default;

  std::string folder_;
  int port_ = 0;
  PeerProcess process_;
};
