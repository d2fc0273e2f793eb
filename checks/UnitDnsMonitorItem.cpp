/*
 * Sends one DNS question over UDP and turns the reply into text for a keyword check.
 * DnsQueryTypeFromIndex and DnsQueryTypeIndex translate between the stored editor-list position
 * and the wire type through kQueryTypes. TDnsResolver::Resolve resolves the server's name and
 * waits for the reply under a single deadline built from its waiting time. TDnsMonitorItem builds
 * a resolver from its settings in CreateClient. DoCheck then requires the resolver's text to
 * contain dns_Keyword.
 */
#include "UnitDnsMonitorItem.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "DnsText.h"
#include "SocketUtil.h"

namespace {

// The order is the editor's list and not the wire codes: index 2 is MX (15) and index 3 is CNAME
// (5). Reordering changes what stored item files mean.
constexpr TDnsQueryType kQueryTypes[] = {
    TDnsQueryType::A,   TDnsQueryType::NS,  TDnsQueryType::MX,    TDnsQueryType::CNAME, TDnsQueryType::SOA,
    TDnsQueryType::PTR, TDnsQueryType::HINFO, TDnsQueryType::MINFO, TDnsQueryType::TXT,
};

// NI_NUMERICHOST avoids a reverse lookup that could block. "?" stands in when conversion fails,
// and the text is used only in messages.
std::string NumericAddress(const sockaddr* sa, socklen_t len) {
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "?";
  return host;
}

// A fresh 16-bit id per question; the id is passed to DnsAnswerText together with the reply.
uint16_t RandomId() {
  std::random_device rd;
  return static_cast<uint16_t>(rd());
}

// The debug trace of the answer text; off unless asked for.
void TraceAnswer(const std::string& text) {
  const char* on = std::getenv("HALVORIX_DNS_TRACE");
  if (on && *on) std::fprintf(stderr, "a: %s\n", text.c_str());
}

}  // namespace

TDnsQueryType DnsQueryTypeFromIndex(int32_t index) {
  // Out-of-range positions, e.g. -1 or 9, give A.
  if (index < 0 || index >= static_cast<int32_t>(std::size(kQueryTypes))) return TDnsQueryType::A;
  return kQueryTypes[index];
}

int32_t DnsQueryTypeIndex(TDnsQueryType type) {
  const auto* it = std::find(std::begin(kQueryTypes), std::end(kQueryTypes), type);
  // A type missing from the list is saved as 0, A's position.
  return it == std::end(kQueryTypes) ? 0 : static_cast<int32_t>(it - std::begin(kQueryTypes));
}

TDnsResolver::TDnsResolver(std::string server, TDnsQueryType type, int64_t waitMs)
    : server_(std::move(server)), type_(type), waitMs_(std::max<int64_t>(waitMs, 0)) {}

std::string TDnsResolver::Resolve(const std::string& domainName) {
  if (server_.empty()) throw std::runtime_error("No DNS server given");
  // For PTR, dns_DomainName is rewritten by ReverseLookupName before it goes into the question.
  const std::string name = type_ == TDnsQueryType::PTR ? ReverseLookupName(domainName) : domainName;
  const uint16_t id = RandomId();
  const std::string query = BuildDnsQuery(name, static_cast<uint16_t>(type_), id);

  // The server's name lookup and the wait for the answer share the receive
  // timeout, so a slow resolver cannot hold the check past it.
  const TDeadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs_);
  std::shared_ptr<const addrinfo> list;
  try {
    // With a waiting time of 0, the server's name lookup has no deadline. Only the first address
    // returned is used.
    list = ResolveWithin(server_, "53", AF_UNSPEC, SOCK_DGRAM, waitMs_ > 0 ? deadline : kNoDeadline);
  } catch (const EResolveError& e) {
    throw std::runtime_error("Cannot resolve DNS server name \"" + server_ + "\": " + e.what());
  }
  const std::string where = NumericAddress(list->ai_addr, list->ai_addrlen) + " port 53";

  // A connected socket takes datagrams from the server's address only.
  TFd sock(::socket(list->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.Get() < 0) throw std::runtime_error(std::string("Cannot open a UDP socket: ") + std::strerror(errno));
  if (::connect(sock.Get(), list->ai_addr, list->ai_addrlen) != 0 ||
      ::send(sock.Get(), query.data(), query.size(), 0) != static_cast<ssize_t>(query.size()))
    throw std::runtime_error("Cannot send the DNS question to " + where + ": " + std::strerror(errno));

  uint8_t reply[kDnsMaxReplySize];
  for (;;) {
    pollfd p{sock.Get(), POLLIN, 0};
    const int ready = PollUntil(p, deadline);
    if (ready < 0)
      throw std::runtime_error("Waiting for the DNS reply from " + where + " failed: " + std::strerror(errno));
    // A timeout is not an error here: the empty text makes DoCheck fail with "keyword not found".
    if (ready == 0) return "";
    const ssize_t n = ::recv(sock.Get(), reply, sizeof reply, 0);
    // Any received datagram, even an empty one, goes to DnsAnswerText with the question's id.
    if (n >= 0) return DnsAnswerText(reply, static_cast<size_t>(n), id);
    // Interrupted or spurious wake-ups poll again against the same deadline, not a fresh one.
    if (errno == EINTR || errno == EAGAIN) continue;
    // On a connected UDP socket, an ICMP port-unreachable answer to the send is reported by recv
    // as ECONNREFUSED.
    if (errno == ECONNREFUSED)
      throw std::runtime_error("No DNS server answers at " + where + ": " + std::strerror(errno));
    throw std::runtime_error("Cannot read the DNS reply from " + where + ": " + std::strerror(errno));
  }
}

TDnsMonitorItem::TDnsMonitorItem() { ServiceType = 6; }

void TDnsMonitorItem::CreateClient() {
  // Converts seconds to milliseconds in 64 bits, e.g. 5 gives 5000, so no int32 setting can
  // overflow.
  Resolver = std::make_unique<TDnsResolver>(Host, dns_QueryType, int64_t{dns_ReceiveTimeout} * 1000);
}

void TDnsMonitorItem::FreeClient() { Resolver.reset(); }

void TDnsMonitorItem::DoCheck() {
  RecordCheck([this] {
    if (!Resolver) throw std::logic_error("No DNS resolver");
    const std::string text = Resolver->Resolve(dns_DomainName);
    TraceAnswer(text);
    // An empty keyword never occurs, so such an item always fails.
    if (dns_Keyword.empty() || text.find(dns_Keyword) == std::string::npos)
      throw std::runtime_error("keyword not found");
    return std::string("Keyword found");
  }, "DNS check failed");
}

void TDnsMonitorItem::WriteSettings(TMemIniFile& store) {
  TbaseMonitorItem::WriteSettings(store);
  store.WriteString(Name, "dns_DomainName", dns_DomainName);
  // Saves the list position, not the wire code: MX is written as 2.
  store.WriteInteger(Name, "dns_QueryType", DnsQueryTypeIndex(dns_QueryType));
  store.WriteString(Name, "dns_Keyword", dns_Keyword);
  store.WriteInteger(Name, "dns_ReceiveTimeout", dns_ReceiveTimeout);
}

void TDnsMonitorItem::LoadFromIni(TMemIniFile& store) {
  TbaseMonitorItem::LoadFromIni(store);
  dns_DomainName = store.ReadString(Name, "dns_DomainName", "");
  dns_QueryType = DnsQueryTypeFromIndex(store.ReadInteger(Name, "dns_QueryType", 0));
  dns_Keyword = store.ReadString(Name, "dns_Keyword", "");
  dns_ReceiveTimeout = store.ReadInteger(Name, "dns_ReceiveTimeout", 5);
}
