/*
 * Runs the HTTP and HTTPS monitor items against a real nginx with one plain site and four TLS
 * sites whose certificates TestCA makes. SetUp writes the page, issues the certificates, points
 * SSL_CERT_FILE at the CA and starts nginx on five free ports; Address turns a site index into a
 * URL. Each test sets up items, calls RunCheck and compares Current.Status and
 * Current.Description. Tests that need another trust source change the environment themselves.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "HttpTestKit.h"
#include "NginxServer.h"
#include "TempDataFolder.h"
#include "TestCA.h"
#include "UnithttpMonitorItem.h"
#include "UnithttpsMonitorItem.h"

namespace {

// ru_maxrss is the process's peak resident size in KiB on Linux; as a high-water mark, a later
// reading rises only when new memory goes past the earlier peak.
long PeakRssKiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// One nginx with a plain site and four TLS sites: a good certificate, one
// for another host name, an expired one and a self-signed one.
class HttpNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = data_.Root() + "peer/";
    const std::string root = dir_ + "www";
    std::filesystem::create_directories(root);
    WriteFileText(root + "/index.html", "<html><body>Welcome to the test site</body></html>\n");
    TestCA ca(dir_);
    const auto good = ca.Issue("good", {"localhost"});
    const auto other = ca.Issue("other", {"other.example"}, {});
    const auto expired = ca.Issue("expired", {"localhost"}, {"127.0.0.1"}, -1);
    const auto self = ca.SelfSigned("self", {"localhost"});
    ::setenv("SSL_CERT_FILE", ca.CaFile().c_str(), 1);
    // One free port per site; ports_[i] is the port that Address(i) targets.
    for (int& p : ports_) p = FreeTcpPort();
    // Only the plain site and the good TLS site get the /moved redirect, so every redirect case
    // uses site 0 or 1.
    const std::string redirect = "    location = /moved { return 302 /index.html; }\n";
    nginx_ = std::make_unique<NginxServer>(
        dir_,
        NginxServer::Site(ports_[0], root, redirect) +
            NginxServer::TlsSite(ports_[1], root, good.CertFile, good.KeyFile, redirect) +
            NginxServer::TlsSite(ports_[2], root, other.CertFile, other.KeyFile) +
            NginxServer::TlsSite(ports_[3], root, expired.CertFile, expired.KeyFile) +
            NginxServer::TlsSite(ports_[4], root, self.CertFile, self.KeyFile),
        std::vector<int>(std::begin(ports_), std::end(ports_)));
  }
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

  std::string Address(int site, const std::string& path = "/index.html", const std::string& host = "127.0.0.1") {
    return std::string(site == 0 ? "http" : "https") + "://" + host + ":" + std::to_string(ports_[site]) + path;
  }

  TempDataFolder data_;
  std::string dir_;
  int ports_[5] = {};
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(HttpNginx, ChecksPagesOverHttpAndVerifiedHttps) {
  const struct {
    bool https;
    std::string address;
    uint8_t method;
    uint8_t status;
    std::string description;
  } cases[] = {
      {false, Address(0), 1, StatusOK, "HTTP/1.1 200 OK"},
      {false, Address(0), 0, StatusOK, "HTTP/1.1 200 OK"},
      {false, Address(0, "/moved"), 1, StatusOK, "HTTP/1.1 200 OK"},
      {false, Address(0, "/missing"), 1, StatusError, "HTTP/1.1 404 Not Found"},
      {true, Address(1), 1, StatusOK, "HTTP/1.1 200 OK"},
      {true, Address(1, "/index.html", "localhost"), 2, StatusError, "HTTP/1.1 405 Not Allowed"},
      {true, Address(1, "/moved"), 1, StatusOK, "HTTP/1.1 200 OK"},
      {true, Address(1, "/missing"), 0, StatusError, "HTTP/1.1 404 Not Found"},
      {true, Address(0), 1, StatusOK, "HTTP/1.1 200 OK"},
  };
  for (const auto& c : cases) {
    // The item type follows c.https; the last case gives the TLS item the plain address of site 0
    // and still expects 200 OK.
    std::unique_ptr<ThttpMonitorItem> item(c.https ? new ThttpsMonitorItem : new ThttpMonitorItem);
    item->Name = "site";
    // LoadFromIni runs first so the case fields set after it take effect over what it loaded.
    item->LoadFromIni(ItemStore());
    item->Host = c.address;
    item->http_Method = c.method;
    // The keyword is demanded only when the method is nonzero and the page should load; the 404,
    // 405 and method-0 cases are judged by status and description alone.
    item->http_ShouldContain = c.method != 0 && c.status == StatusOK;
    item->http_Keyword = "Welcome";
    RunCheck(*item);
    EXPECT_EQ(item->Current.Status, c.status) << c.address << ": " << item->Current.Description;
    EXPECT_EQ(item->Current.Description, c.description) << c.address;
  }

  // Trust from a hashed certificate folder instead of a file.
  const std::string certs = dir_ + "certs";
  std::filesystem::create_directories(certs);
  std::filesystem::copy_file(dir_ + "ca.pem", certs + "/ca.pem");
  // openssl rehash adds the hash-named links that OpenSSL needs to find a CA in a directory;
  // without them the folder would trust nothing.
  ASSERT_EQ(std::system(("openssl rehash '" + certs + "'").c_str()), 0);
  ::unsetenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_DIR", certs.c_str(), 1);
  ThttpsMonitorItem item;
  item.Host = Address(1);
  RunCheck(item);
  ::unsetenv("SSL_CERT_DIR");
  EXPECT_EQ(item.Current.Status, StatusOK) << item.Current.Description;
}

TEST_F(HttpNginx, CertificatesThatFailVerificationAreErrorsWithTheTlsReason) {
  const struct {
    std::string address;
    std::string reason;
  } cases[] = {
      {Address(2), "127.0.0.1"},                      // name does not match
      {Address(3, "/index.html", "localhost"), "expired"},
      {Address(4, "/index.html", "localhost"), "self-signed"},
  };
  for (const auto& c : cases) {
    ThttpsMonitorItem item;
    item.Name = "tls";
    item.LoadFromIni(ItemStore());
    item.Host = c.address;
    RunCheck(item);
    EXPECT_EQ(item.Current.Status, StatusError) << c.address;
    EXPECT_NE(item.Current.Description.find(c.reason), std::string::npos) << item.Current.Description;
  }
  // Without the test CA the good site is no longer trusted either.
  ::setenv("SSL_CERT_FILE", (dir_ + "self.pem").c_str(), 1);
  // SSL_CERT_FILE now names self.pem instead of the CA file, so the good site's CA-signed chain no
  // longer verifies.
  ThttpsMonitorItem item;
  item.Host = Address(1);
  RunCheck(item);
  EXPECT_EQ(item.Current.Status, StatusError) << item.Current.Description;
}

TEST_F(HttpNginx, GigabyteBodyIsSearchedInBoundedMemory) {
  // Sparse, so the disk holds only the keyword at the very end.
  const std::string big = dir_ + "www/big.bin";
  // 1 GiB is 1073741824 bytes; seeking to size - 12 and writing the 12-byte mark makes the file
  // exactly that long, with zeros before the mark.
  const std::uintmax_t size = 1ull << 30;
  {
    std::ofstream out(big, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(size - 12));
    out << "THE-END-MARK";
  }
  const long before = PeakRssKiB();
  ThttpMonitorItem item;
  item.Host = Address(0, "/big.bin");
  item.http_Method = 1;
  item.http_ReadTimeout = 30;
  item.http_ShouldContain = true;
  item.http_Keyword = "THE-END-MARK";
  // The inverted keyword appears neither in the zeros nor in the mark, so both searches scan the
  // whole body and the check still ends OK.
  item.http_ShouldNotContain = true;
  item.http_NotKeyword = "MARK-THE-END";
  RunCheck(item);
  EXPECT_EQ(item.Current.Status, StatusOK) << item.Current.Description;
  EXPECT_EQ(item.Current.Description, "HTTP/1.1 200 OK");
  // 64 * 1024 KiB is 64 MiB, a small fraction of the 1 GiB body, so the check cannot have held the
  // whole body in memory.
  EXPECT_LT(PeakRssKiB() - before, 64 * 1024) << "peak memory grew by more than 64 MiB";
}

}  // namespace
