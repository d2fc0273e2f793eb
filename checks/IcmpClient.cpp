/*
 * Sends one ICMP echo request to a host and waits for its answer. Ping resolves the host and opens
 * a ping (datagram) socket, falling back to a raw one. It sends the request built by the packet
 * code and polls until the shared deadline. Each received datagram, with its TTL or hop limit from
 * ancillary data, goes to ParseIcmpAnswer, which decides whether it is our reply, an error about
 * our request, or unrelated traffic. Errors that a ping socket queues are read separately from its
 * error queue and thrown as exceptions.
 */
#include "IcmpClient.h"

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "IcmpPacket.h"
#include "SocketUtil.h"
#include "TickCount.h"

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// IPv4 first, as the check has always pinged IPv4; a name with only IPv6
// addresses, or an IPv6 literal, is pinged over IPv6.
sockaddr_storage ResolveTarget(const std::string& host, TDeadline deadline, socklen_t& len) {
  // An empty name is refused before any lookup.
  if (host.empty()) throw std::runtime_error("PING Failed: no host given");
  std::shared_ptr<const addrinfo> list;
  try {
    list = ResolveWithin(host, nullptr, AF_UNSPEC, SOCK_DGRAM, deadline);
  } catch (const EResolveError& e) {
    throw std::runtime_error("Cannot resolve host name \"" + host + "\": " + e.what());
  }
  // The first IPv4 address wins. The first IPv6 one is taken only when no IPv4 address is listed,
  // since the inner loop stops once pick is set.
  const addrinfo* pick = nullptr;
  for (const int family : {AF_INET, AF_INET6})
    for (const addrinfo* a = list.get(); a && !pick; a = a->ai_next)
      if (a->ai_family == family) pick = a;
  if (!pick) throw std::runtime_error("Cannot resolve host name \"" + host + "\": no IPv4 or IPv6 address");
  sockaddr_storage out{};
  std::memcpy(&out, pick->ai_addr, pick->ai_addrlen);
  // The length is kept because sendto needs it along with the address.
  len = pick->ai_addrlen;
  return out;
}

TIcmpAddress AddressOf(const sockaddr_storage& sa) {
  if (sa.ss_family == AF_INET)
    return TIcmpAddress::FromBytes(AF_INET,
                                   reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in&>(sa).sin_addr));
  if (sa.ss_family == AF_INET6)
    return TIcmpAddress::FromBytes(
        AF_INET6, reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr));
  // Any other family gives a default address, which does not equal a real target.
  return {};
}

TIcmpAddress AddressOf(const sockaddr* sa) {
  sockaddr_storage ss{};
  // The source need only be as long as its own family's address structure, not a whole
  // sockaddr_storage.
  std::memcpy(&ss, sa, sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
  return AddressOf(ss);
}

// A header for recvmsg that takes the datagram into data, its ancillary
// data into control and the sender's address into from.
msghdr ReceiveHeader(sockaddr_storage& from, iovec& iov, void* control, size_t controlSize) {
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = controlSize;
  return msg;
}

int SetInt(int fd, int level, int name, int value) { return ::setsockopt(fd, level, name, &value, sizeof value); }

// Opens the socket and returns the identifier the kernel will carry: ping
// sockets own their identifier (their "port"), raw ones send ours.
int OpenSocket(int family, bool& datagram, uint16_t& identifier) {
  const int proto = family == AF_INET ? IPPROTO_ICMP : IPPROTO_ICMPV6;
  // The low 16 bits of the process id serve as the identifier. A raw socket sends it, and a ping
  // socket first tries to bind to it.
  const uint16_t wanted = static_cast<uint16_t>(::getpid() & 0xFFFF);

  int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, proto);
  if (fd >= 0) {
    datagram = true;
    sockaddr_storage local{};
    socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    local.ss_family = static_cast<sa_family_t>(family);
    auto setPort = [&](uint16_t port) {
      if (family == AF_INET) reinterpret_cast<sockaddr_in&>(local).sin_port = htons(port);
      else reinterpret_cast<sockaddr_in6&>(local).sin6_port = htons(port);
    };
    setPort(wanted);
    // Another item of this process may hold our identifier right now.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), len) != 0) {
      // Port 0 lets the kernel choose a free identifier; getsockname below reads back whichever
      // one was bound.
      setPort(0);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&local), len) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error("Cannot open an ICMP socket: " + ErrnoText(err));
      }
    }
    // len is reset because getsockname reads it as the buffer size.
    len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    identifier = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(local).sin_port
                                         : reinterpret_cast<sockaddr_in6&>(local).sin6_port);
    if (family == AF_INET) {
      // Ping sockets deliver no IP header, so the TTL comes as ancillary data. Errors are queued
      // for ReadErrorQueue instead of arriving as datagrams.
      SetInt(fd, IPPROTO_IP, IP_RECVTTL, 1);
      SetInt(fd, IPPROTO_IP, IP_RECVERR, 1);
    } else {
      SetInt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, 1);
      SetInt(fd, IPPROTO_IPV6, IPV6_RECVERR, 1);
    }
    return fd;
  }
  // The ping socket's errno is kept so the final message can report both failures.
  const int dgramErr = errno;

  fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, proto);
  if (fd < 0) {
    const int err = errno;
    throw std::runtime_error("Cannot open an ICMP socket: " + ErrnoText(err) +
                             " (ping sockets: " + ErrnoText(dgramErr) +
                             "; they need the group in net.ipv4.ping_group_range, raw sockets need CAP_NET_RAW)");
  }
  datagram = false;
  identifier = wanted;
  // A raw socket sees every ICMP message of the host; let through only the
  // kinds that can answer an echo request.
  if (family == AF_INET) {
    icmp_filter filter{};
    // Set bits in the ICMP filter block a type, so the complement of the four wanted bits blocks
    // all the others.
    filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED) |
                    (1u << ICMP_PARAMETERPROB));
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  } else {
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
    ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &filter);
    ICMP6_FILTER_SETPASS(ICMP6_PACKET_TOO_BIG, &filter);
    ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &filter);
    ICMP6_FILTER_SETPASS(ICMP6_PARAM_PROB, &filter);
    ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    // Raw IPv6 sockets deliver no IP header either, so the hop limit is asked for as ancillary
    // data.
    SetInt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, 1);
  }
  return fd;
}

// Errors that a ping socket collected for our request (an ICMP error from a
// router, or a local one such as a failed neighbour lookup). Throws for the
// first one that concerns our request; clears the socket's pending error.
void ReadErrorQueue(int fd, int family, const TIcmpExpected& expected) {
  for (;;) {
    uint8_t data[512];
    alignas(cmsghdr) uint8_t control[512];
    sockaddr_storage from{};
    iovec iov{data, sizeof data};
    msghdr msg = ReceiveHeader(from, iov, control, sizeof control);
    // MSG_DONTWAIT makes the loop end as soon as the queue is empty.
    const ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) break;
    // The queued datagram is the request that failed.
    if (n < 8 || ((data[6] << 8) | data[7]) != expected.Sequence) continue;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      const bool isErr = (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                         (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR);
      if (!isErr) continue;
      const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
      // An ICMP origin names the reporting router in the offender address; when that has no usable
      // family, the target is named instead. Other origins are local failures and are reported by
      // their errno.
      if (ee->ee_origin == SO_EE_ORIGIN_ICMP || ee->ee_origin == SO_EE_ORIGIN_ICMP6) {
        const sockaddr* offender = SO_EE_OFFENDER(ee);
        TIcmpAddress reporter = offender->sa_family == AF_INET || offender->sa_family == AF_INET6
                                    ? AddressOf(offender)
                                    : expected.Target;
        throw std::runtime_error(IcmpErrorMessage(reporter, family, ee->ee_type, ee->ee_code));
      }
      throw std::runtime_error("PING Failed: " + ErrnoText(static_cast<int>(ee->ee_errno)) + " (" +
                               expected.Target.ToString() + ")");
    }
  }
  // Reading SO_ERROR after no queued error concerned our request lets the caller go on polling for
  // the reply.
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
}

}  // namespace

TIcmpClient::TIcmpClient(std::string host, int64_t receiveTimeoutMs)
    : host_(std::move(host)), receiveTimeoutMs_(receiveTimeoutMs < 0 ? 0 : receiveTimeoutMs) {}

std::optional<TPingReply> TIcmpClient::Ping() {
  // The name lookup and the wait for the reply share the receive timeout,
  // so a slow resolver cannot hold the check past it.
  const TDeadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(receiveTimeoutMs_);
  socklen_t targetLen = 0;
  // With a zero timeout the lookup runs without a limit; the poll below still uses deadline.
  const sockaddr_storage target = ResolveTarget(host_, receiveTimeoutMs_ > 0 ? deadline : kNoDeadline, targetLen);
  const int family = target.ss_family;

  bool datagram = false;
  uint16_t identifier = 0;
  // The socket family follows the address picked, so an IPv6-only name opens an ICMPv6 socket.
  TFd fd(OpenSocket(family, datagram, identifier));
  usedDatagram_ = datagram;

  TIcmpExpected expected;
  expected.Identifier = identifier;
  expected.Sequence = kEchoSequence;
  expected.Target = AddressOf(target);

  // The tick stored in the payload is read just before sentTick; only sentTick is used for the
  // round trip.
  const std::vector<uint8_t> request = BuildEchoRequest(family, identifier, kEchoSequence, GetTickCount32());
  const uint32_t sentTick = GetTickCount32();
  if (::sendto(fd.Get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target), targetLen) <
      0) {
    const int err = errno;
    throw std::runtime_error("PING Failed: cannot send the echo request to " + expected.Target.ToString() + ": " +
                             ErrnoText(err));
  }

  // 65536 bytes hold any datagram, so recvmsg never truncates one.
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    pollfd p{fd.Get(), POLLIN, 0};
    const int ready = PollUntil(p, deadline);
    if (ready < 0) throw std::runtime_error("PING Failed: " + ErrnoText(errno));
    // A timeout is not an error: the caller gets no reply.
    if (ready == 0) return std::nullopt;
    // ReadErrorQueue throws when a queued error concerns our request. Otherwise it returns, and
    // the loop reads or polls again.
    if (p.revents & POLLERR) ReadErrorQueue(fd.Get(), family, expected);
    if (!(p.revents & POLLIN)) continue;

    sockaddr_storage from{};
    alignas(cmsghdr) uint8_t control[256];
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg = ReceiveHeader(from, iov, control, sizeof control);
    const ssize_t n = ::recvmsg(fd.Get(), &msg, MSG_DONTWAIT);
    const uint32_t receivedTick = GetTickCount32();
    if (n < 0) continue;  // a pending socket error; its details come through the error queue

    TIcmpDatagramInfo info;
    // Only a raw IPv4 socket hands over the IP header; in every other case the source and TTL come
    // from the socket.
    info.HasIpHeader = family == AF_INET && !datagram;
    info.Source = AddressOf(from);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) ||
          (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)) {
        int v;
        std::memcpy(&v, CMSG_DATA(c), sizeof v);
        // Without this ancillary item Ttl stays -1, which the parser reports as 0.
        info.Ttl = v;
      }
    }
    const TIcmpAnswer answer = ParseIcmpAnswer(buffer.data(), static_cast<size_t>(n), info, expected);
    switch (answer.Kind) {
      // Traffic for other requests is skipped, and the wait resumes against the same deadline.
      case TIcmpAnswerKind::Unrelated:
        continue;
      case TIcmpAnswerKind::HostError:
      case TIcmpAnswerKind::Malformed:
        throw std::runtime_error(answer.Message);
      case TIcmpAnswerKind::EchoReply: {
        TPingReply r;
        r.ByteCount = answer.ByteCount;
        r.Source = answer.Source.ToString();
        r.Sequence = answer.Sequence;
        r.Ttl = answer.Ttl;
        // Unsigned subtraction stays right when the tick counter wraps: sent 0xFFFFFFF0 and
        // received 0x10 give 32 ms.
        r.RoundTripMs = receivedTick - sentTick;
        return r;
      }
    }
  }
}
