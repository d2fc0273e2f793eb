#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Echo request layout and the reading of ICMP answers, kept free of sockets
// so that every byte sequence an answer can hold is testable on its own.

inline constexpr uint16_t kEchoSequence = 3489;
inline constexpr size_t kEchoRequestSize = 52;
inline constexpr size_t kEchoFillSize = 32;  // bytes of 'E' at the end of the data
inline constexpr uint32_t kIPv4HeaderSize = 20;
inline constexpr uint32_t kIPv6HeaderSize = 40;

// An IPv4 (4 bytes) or IPv6 (16 bytes) address in network order.
struct TIcmpAddress {
  int Family = 0;  // AF_INET or AF_INET6
  std::array<uint8_t, 16> Bytes{};

  bool operator==(const TIcmpAddress&) const = default;
  // Dotted form for IPv4, the usual compressed form for IPv6.
  std::string ToString() const;
  static TIcmpAddress FromBytes(int family, const uint8_t* bytes);
};

// RFC 1071 checksum.
uint16_t InternetChecksum(const uint8_t* data, size_t len);

// The 52-byte echo request: header, the sender's tick count, 8 zero bytes
// and 32 'E'. The IPv4 checksum is filled in; for ICMPv6 the kernel computes
// it over the pseudo-header, so it stays 0.
std::vector<uint8_t> BuildEchoRequest(int family, uint16_t identifier, uint16_t sequence, uint32_t tick);

// What the socket told about a datagram besides its bytes.
struct TIcmpDatagramInfo {
  bool HasIpHeader = false;  // raw IPv4 sockets deliver the IP header
  TIcmpAddress Source;       // from the socket; used when there is no header
  int Ttl = -1;              // from ancillary data when there is no header
};

// The request an answer must belong to.
struct TIcmpExpected {
  uint16_t Identifier = 0;
  uint16_t Sequence = kEchoSequence;
  TIcmpAddress Target;
};

enum class TIcmpAnswerKind {
  Unrelated,  // another process's traffic, or an answer to another request
  EchoReply,
  HostError,  // destination unreachable, time exceeded, ... quoting our request
  Malformed,
};

struct TIcmpAnswer {
  TIcmpAnswerKind Kind = TIcmpAnswerKind::Unrelated;
  TIcmpAddress Source;  // the answering host or the reporting router
  uint16_t Sequence = 0;
  int Ttl = 0;
  uint32_t ByteCount = 0;  // the whole IP datagram, header included
  uint8_t Type = 0;
  uint8_t Code = 0;
  std::string Message;  // for HostError and Malformed
};

// Reads one datagram received on an ICMP socket of the target's family.
TIcmpAnswer ParseIcmpAnswer(const uint8_t* data, size_t len, const TIcmpDatagramInfo& info,
                            const TIcmpExpected& expected);

// "destination host unreachable", "time to live exceeded in transit", ...
std::string IcmpErrorReason(int family, uint8_t type, uint8_t code);
// The description of a check that got an ICMP error instead of a reply.
std::string IcmpErrorMessage(const TIcmpAddress& reporter, int family, uint8_t type, uint8_t code);

// "72 bytes from 127.0.0.1: icmp_seq=3489 ttl=64 time<1 ms"
std::string FormatPingDescription(uint32_t byteCount, const std::string& source, uint16_t sequence, int ttl,
                                  uint32_t roundTripMs);
