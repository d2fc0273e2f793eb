#include "MailTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

struct SharedCA {
  SharedCA() {
    // mkdtemp replaces the XXXXXX in place, which works because string::data() is writable.
    std::string tmpl = (std::filesystem::temp_directory_path() / "halvorix-ca-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder = tmpl;
    ca = std::make_unique<TestCA>(folder);
    leaf = ca->Issue("smtp", {"localhost"}, {"127.0.0.1"});
    ::setenv("SSL_CERT_FILE", ca->CaFile().c_str(), 1);
  }
  // The folder is removed during static destruction at exit, and any error is ignored.
  ~SharedCA() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
  std::unique_ptr<TestCA> ca;
  TestCA::Leaf leaf;
};

}  // namespace

const TestCA::Leaf& TrustedServerCert() {
  // The function-local static is built once, thread-safely, on the first call and shared by every
  // later caller.
  static SharedCA shared;
  return shared.leaf;
}

std::unique_ptr<SmtpPeer> StartTlsPeer(const std::string& folder, SmtpPeer::Options options) {
  const TestCA::Leaf& cert = TrustedServerCert();
  options.CertFile = cert.CertFile;
  options.KeyFile = cert.KeyFile;
  // Default credentials apply only when no user is given.
  if (options.User.empty()) {
    options.User = kPeerUser;
    options.Password = kPeerPassword;
  }
  return std::make_unique<SmtpPeer>(folder, options);
}

void WriteSmtpOptions(const std::string& host, int port, bool ssl, bool authed, const std::string& user,
                      const std::string& password) {
  TMemIniFile& o = OptionStore();
  o.WriteString(Opt::SMTP, "Server", host);
  o.WriteBool(Opt::SMTP, "Authed", authed);
  o.WriteString(Opt::SMTP, "User", user);
  WriteProtectedString(o, Opt::SMTP, "Pass", password);
  o.WriteString(Opt::SMTP, "MailAddress", "Halvorix Alerts <monitor@example.test>");
  o.WriteBool(Opt::SMTP, "SSL", ssl);
  // The port is stored as SSLPort whether or not ssl is set.
  o.WriteInteger(Opt::SMTP, "SSLPort", port);
}

std::string RandomLoopbackAddress() {
  std::random_device rd;
  // Each of the last three octets is drawn from 2 to 250.
  std::uniform_int_distribution<int> part(2, 250);
  return "127." + std::to_string(part(rd)) + "." + std::to_string(part(rd)) + "." + std::to_string(part(rd));
}

// Only the effective uid is checked; capabilities are not considered.
bool CanBindPrivilegedPorts() { return ::geteuid() == 0; }
