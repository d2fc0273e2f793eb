/*
 * Builds a throwaway certificate authority and leaf certificates by running the openssl command
 * line, with every file kept under one folder. The constructor writes the CA key and certificate
 * first, and Issue and SelfSigned then build their paths from folder_ plus the given name. Issue
 * signs a request with the CA for daysValid days or, when daysValid is negative, through a minimal
 * openssl ca setup with fixed past dates.
 */
#include "TestCA.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace {

// Output is discarded, and any nonzero exit status becomes a runtime_error that carries the
// command text.
void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("TestCA: command failed: " + command);
}

std::string SubjectAltNames(const std::vector<std::string>& dns, const std::vector<std::string>& ips) {
  std::string san;
  const auto add = [&san](std::string_view kind, const std::string& name) {
    if (!san.empty()) san += ',';
    san.append(kind).append(name);
  };
  for (const auto& d : dns) add("DNS:", d);
  for (const auto& i : ips) add("IP:", i);
  return san;
}

}  // namespace

TestCA::TestCA(const std::string& folder) : folder_(folder) {
  // The trailing slash lets plain concatenation such as folder_ + "ca.pem" land inside the folder;
  // an empty folder stays empty, so paths are relative.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  caCert_ = folder_ + "ca.pem";
  caKey_ = folder_ + "ca.key";
  Run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Halvorix Test CA' "
      "-addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' "
      "-keyout '" + caKey_ + "' -out '" + caCert_ + "'");
}

TestCA::Leaf TestCA::Issue(const std::string& name, const std::vector<std::string>& dnsNames,
                           const std::vector<std::string>& ipAddresses, int daysValid) {
  Leaf leaf{folder_ + name + ".pem", folder_ + name + ".key"};
  const std::string csr = folder_ + name + ".csr", ext = folder_ + name + ".ext";
  std::ofstream(ext) << "subjectAltName=" << SubjectAltNames(dnsNames, ipAddresses) << "\n"
                     << "extendedKeyUsage=serverAuth\n";
  // The common name is the first DNS name, or name when there is none.
  Run("openssl req -newkey rsa:2048 -nodes -subj '/CN=" + (dnsNames.empty() ? name : dnsNames[0]) + "' -keyout '" +
      leaf.KeyFile + "' -out '" + csr + "'");
  if (daysValid >= 0) {
    Run("openssl x509 -req -in '" + csr + "' -CA '" + caCert_ + "' -CAkey '" + caKey_ +
        "' -CAcreateserial -days " + std::to_string(daysValid) + " -extfile '" + ext + "' -out '" + leaf.CertFile + "'");
  } else {
    // An expired certificate: valid for one day, two years ago.
    const std::string cfg = folder_ + name + ".cnf";
    std::ofstream(cfg) << "[ca]\ndefault_ca=tca\n[tca]\ndatabase=" << folder_ << name << ".db\n"
                       << "new_certs_dir=" << folder_ << "\nserial=" << folder_ << name << ".srl\n"
                       << "default_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n";
    // openssl ca needs an existing database file, so an empty one is created, and the serial file
    // starts at 01.
    std::ofstream(folder_ + name + ".db").close();
    std::ofstream(folder_ + name + ".srl") << "01\n";
    Run("openssl ca -batch -config '" + cfg + "' -cert '" + caCert_ + "' -keyfile '" + caKey_ +
        "' -startdate 20200101000000Z -enddate 20200102000000Z -extfile '" + ext + "' -in '" + csr +
        "' -out '" + leaf.CertFile + "'");
  }
  return leaf;
}

TestCA::Leaf TestCA::SelfSigned(const std::string& name, const std::vector<std::string>& dnsNames) {
  Leaf leaf{folder_ + name + ".pem", folder_ + name + ".key"};
  // at(0) throws out_of_range for an empty dnsNames, and the SAN always adds IP 127.0.0.1.
  Run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=" + dnsNames.at(0) + "' -addext 'subjectAltName=" +
      SubjectAltNames(dnsNames, {"127.0.0.1"}) + "' -keyout '" + leaf.KeyFile + "' -out '" + leaf.CertFile + "'");
  return leaf;
}
