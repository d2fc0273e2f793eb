#pragma once

#include <string>
#include <vector>

// A certificate authority made for one test, with server certificates signed
// by it (made with the openssl command). Point SSL_CERT_FILE at CaFile() so
// that the code under test trusts it.
class TestCA {
 public:
  // Creates the CA in folder (which must exist).
  explicit TestCA(const std::string& folder);

  struct Leaf {
    std::string CertFile;
    std::string KeyFile;
  };
  // A server certificate for the DNS names and IP addresses given; expired
  // when daysValid is negative.
  Leaf Issue(const std::string& name, const std::vector<std::string>& dnsNames,
             const std::vector<std::string>& ipAddresses = {"127.0.0.1"}, int daysValid = 30);
  // A self-signed certificate that no CA vouches for.
  Leaf SelfSigned(const std::string& name, const std::vector<std::string>& dnsNames);

  const std::string& CaFile() const { return caCert_; }

 private:
  std::string folder_, caCert_, caKey_;
};
