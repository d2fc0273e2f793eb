/*
 * Runs test DNS servers on loopback addresses of their own for the DNS check tests.
 * FreeDnsLoopbackAddress picks an address of the form 127.53.x.y where port 53 is free for both
 * UDP and TCP. ScriptedDnsServer binds UDP there and runs a background thread that logs every
 * datagram, passes it to a script and sends back the replies, which BuildDnsReply can build.
 * StartDnsmasq instead runs a real dnsmasq with the given records and waits until it answers. The
 * server's queries_ list is shared between its thread and the test and is guarded by lock_.
 */
#include "DnsTestServer.h"

#include <arpa/inet.h>
#include <ldns/ldns.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

sockaddr_in Loopback(const std::string& address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) throw std::invalid_argument("bad address " + address);
  return a;
}

bool CanBind(const std::string& address, int type) {
  // A successful bind of port 53 shows that nothing else holds it at that moment. The socket is
  // closed at once.
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a = Loopback(address, 53);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

struct PktFree {
  void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};
using PktPtr = std::unique_ptr<ldns_pkt, PktFree>;

// True when a query to address:53 gets any reply within the timeout.
bool Answers(const std::string& address, std::chrono::milliseconds timeout) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(address, 53);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const uint8_t query[] = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 4, 'p', 'r', 'o', 'b', 0, 0, 1, 0, 1};
  ::send(fd, query, sizeof query, 0);
  pollfd p{fd, POLLIN, 0};
  // poll must report the socket readable within the timeout. recv with a zero-length buffer and
  // MSG_DONTWAIT then takes the datagram, and an error reported on the connected socket does not
  // count as an answer.
  bool ok = ::poll(&p, 1, static_cast<int>(timeout.count())) == 1 && ::recv(fd, nullptr, 0, MSG_DONTWAIT) >= 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string FreeDnsLoopbackAddress() {
  // Starting from the pid spreads parallel processes over different addresses. For n=1000 the
  // third octet is 1000/250%250+1=5 and the fourth is 1000%250+2=2, giving 127.53.5.2.
  const unsigned pid = static_cast<unsigned>(::getpid());
  for (unsigned i = 0; i < 200; ++i) {
    const unsigned n = pid + i * 7919;
    const std::string address = "127.53." + std::to_string(n / 250 % 250 + 1) + "." + std::to_string(n % 250 + 2);
    if (CanBind(address, SOCK_DGRAM) && CanBind(address, SOCK_STREAM)) return address;
  }
  throw std::runtime_error("no free loopback address for a DNS server");
}

uint16_t DnsMessageId(const std::string& message) {
  if (message.size() < 2) return 0;
  // The first two bytes are read big-endian, so bytes 0x12 0x34 give 0x1234.
  return static_cast<uint16_t>(static_cast<uint8_t>(message[0]) << 8 | static_cast<uint8_t>(message[1]));
}

std::string BuildDnsReply(const std::string& query, const DnsReplyContent& content) {
  ldns_pkt* parsed = nullptr;
  if (ldns_wire2pkt(&parsed, reinterpret_cast<const uint8_t*>(query.data()), query.size()) != LDNS_STATUS_OK)
    throw std::invalid_argument("BuildDnsReply: the query does not parse");
  PktPtr q(parsed);
  PktPtr reply(ldns_pkt_new());
  // The reply copies the query's id and recursion-desired flag, marks itself an authoritative
  // response, and takes truncation and rcode from content.
  ldns_pkt_set_id(reply.get(), ldns_pkt_id(q.get()));
  ldns_pkt_set_qr(reply.get(), true);
  ldns_pkt_set_rd(reply.get(), ldns_pkt_rd(q.get()));
  ldns_pkt_set_aa(reply.get(), true);
  ldns_pkt_set_tc(reply.get(), content.Truncated);
  ldns_pkt_set_rcode(reply.get(), content.Rcode);
  const ldns_rr_list* questions = ldns_pkt_question(q.get());
  // Questions are cloned because the reply packet and the parsed query each free their own
  // records.
  for (size_t i = 0; i < ldns_rr_list_rr_count(questions); ++i)
    ldns_pkt_push_rr(reply.get(), LDNS_SECTION_QUESTION, ldns_rr_clone(ldns_rr_list_rr(questions, i)));
  const std::pair<ldns_pkt_section, const std::vector<std::string>*> sections[] = {
      {LDNS_SECTION_ANSWER, &content.Answer},
      {LDNS_SECTION_AUTHORITY, &content.Authority},
      {LDNS_SECTION_ADDITIONAL, &content.Additional},
  };
  for (const auto& [section, records] : sections) {
    for (const auto& text : *records) {
      ldns_rr* rr = nullptr;
      // Records without a TTL get 3600, and a record that does not parse throws rather than being
      // skipped.
      if (ldns_rr_new_frm_str(&rr, text.c_str(), 3600, nullptr, nullptr) != LDNS_STATUS_OK)
        throw std::invalid_argument("BuildDnsReply: bad record " + text);
      ldns_pkt_push_rr(reply.get(), section, rr);
    }
  }
  uint8_t* wire = nullptr;
  size_t size = 0;
  if (ldns_pkt2wire(&wire, reply.get(), &size) != LDNS_STATUS_OK) throw std::runtime_error("BuildDnsReply failed");
  // The wire buffer from ldns_pkt2wire belongs to the caller, so it is copied into the string and
  // then freed.
  std::string out(reinterpret_cast<char*>(wire), size);
  std::free(wire);
  return out;
}

ScriptedDnsServer::ScriptedDnsServer(const std::string& address, Script script)
    : address_(address), script_(std::move(script)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(address, 53);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("ScriptedDnsServer: cannot bind " + address + ":53");
  }
  // The thread starts only after a successful bind, so Loop always has a valid socket. A failed
  // bind closes the socket and throws.
  thread_ = std::thread([this] { Loop(); });
}

ScriptedDnsServer::~ScriptedDnsServer() {
  // Setting stop_ ends the loop within one 50 ms poll period. The socket is closed only after the
  // join, so the thread never uses a closed descriptor.
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

std::vector<std::string> ScriptedDnsServer::Queries() {
  // Returns a copy taken under the lock, because the server thread may append at any time.
  std::lock_guard<std::mutex> g(lock_);
  return queries_;
}

void ScriptedDnsServer::Loop() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms timeout, rather than a blocking wait, lets the loop notice stop_ promptly.
    if (::poll(&p, 1, 50) != 1) continue;
    char buf[65536];
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    const std::string query(buf, static_cast<size_t>(n));
    {
      std::lock_guard<std::mutex> g(lock_);
      queries_.push_back(query);
    }
    // The script runs outside the lock. Each returned string goes to the sender as its own
    // datagram, and an empty list sends nothing.
    for (const auto& reply : script_(query))
      ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

DnsmasqPeer StartDnsmasq(const std::string& address, const std::vector<std::string>& args) {
  DnsmasqPeer peer;
  const std::string program = FindProgram("dnsmasq");
  // Without dnsmasq on the system, the peer comes back with Ready false and no process.
  if (program.empty()) return peer;
  // No config, resolv or hosts file and no cache, so only the records passed in args are answered.
  // dnsmasq binds only this address on port 53 and stays in the foreground as a child.
  std::vector<std::string> argv = {program,          "--keep-in-foreground", "--conf-file=/dev/null",
                                   "--no-resolv",    "--no-hosts",           "--pid-file=",
                                   "--user=root",    "--bind-interfaces",    "--listen-address=" + address,
                                   "--port=53",      "--cache-size=0"};
  argv.insert(argv.end(), args.begin(), args.end());
  peer.Process = PeerProcess(argv);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Each probe waits up to 200 ms. Probing repeats until one answers, the process exits or 10
  // seconds pass, and in the last two cases Ready stays false.
  while (std::chrono::steady_clock::now() < deadline && peer.Process.Running()) {
    if (Answers(address, std::chrono::milliseconds(200))) {
      peer.Ready = true;
      break;
    }
  }
  return peer;
}
