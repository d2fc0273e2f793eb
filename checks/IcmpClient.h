#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The answer to one echo request.
struct TPingReply {
  uint32_t ByteCount = 0;  // the whole IP datagram, header included
  std::string Source;
  uint16_t Sequence = 0;
  int Ttl = 0;
  uint32_t RoundTripMs = 0;
};

// Sends one echo request at a time over an ICMP datagram socket when the
// kernel permits it for this process's group (net.ipv4.ping_group_range),
// else over a raw socket.
class TIcmpClient {
 public:
  // A negative timeout counts as 0.
  TIcmpClient(std::string host, int64_t receiveTimeoutMs);

  // The matching echo reply, or nothing when none came within the receive
  // timeout. Throws std::runtime_error when the name does not resolve, no
  // socket can be opened, the request cannot be sent, or a router answers
  // with an error such as destination unreachable.
  std::optional<TPingReply> Ping();

  const std::string& Host() const { return host_; }
  int64_t ReceiveTimeoutMs() const { return receiveTimeoutMs_; }
  // Which kind of socket the last Ping used.
  bool UsedDatagramSocket() const { return usedDatagram_; }

 private:
  std::string host_;
  int64_t receiveTimeoutMs_;
  bool usedDatagram_ = false;
};
