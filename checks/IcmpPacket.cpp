/*
 * Builds the echo request bytes and classifies the bytes of a received ICMP datagram without
 * touching sockets. ParseIcmpAnswer strips an IPv4 header when the socket delivered one. It
 * accepts an echo reply only when identifier, sequence and source all match, and an error only
 * when the quoted datagram is our own request; anything else stays Unrelated. The error texts are
 * shared with the client's error-queue path. Multi-byte fields are read and written in network
 * order, except the tick count in the payload.
 */
#include "IcmpPacket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// ICMP and ICMPv6 use different type numbers for the same messages, so every check picks its set
// by family.
constexpr uint8_t kV4EchoReply = 0, kV4Unreachable = 3, kV4Echo = 8, kV4TimeExceeded = 11, kV4ParamProblem = 12;
constexpr uint8_t kV6Unreachable = 1, kV6TooBig = 2, kV6TimeExceeded = 3, kV6ParamProblem = 4, kV6Echo = 128,
                  kV6EchoReply = 129;
// These are the IP protocol numbers as they appear in the quoted header's protocol or next-header
// byte.
constexpr uint8_t kProtoIcmp = 1, kProtoIcmpV6 = 58;
constexpr size_t kIcmpHeaderSize = 8;

// Big-endian read: bytes 0x0D and 0xA1 give 3489.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

bool IsErrorType(int family, uint8_t type) {
  if (family == AF_INET) return type == kV4Unreachable || type == kV4TimeExceeded || type == kV4ParamProblem;
  return type == kV6Unreachable || type == kV6TooBig || type == kV6TimeExceeded || type == kV6ParamProblem;
}

// An error message quotes the offending datagram: its IP header and at least
// the first 8 bytes of our echo request. It is ours when that request went to
// our target with our identifier and sequence.
bool QuotesOurRequest(int family, const uint8_t* quote, size_t len, const TIcmpExpected& expected) {
  const uint8_t* icmp;
  if (family == AF_INET) {
    // The version nibble must be 4, and IHL gives the header length in 32-bit words, e.g. 0x45
    // means 20 bytes. Options push the ICMP part further in.
    if (len < kIPv4HeaderSize || (quote[0] >> 4) != 4) return false;
    const size_t ihl = static_cast<size_t>(quote[0] & 0x0F) * 4;
    if (ihl < kIPv4HeaderSize || len < ihl + kIcmpHeaderSize || quote[9] != kProtoIcmp) return false;
    // Bytes 16 to 19 hold the quoted destination, and byte 9 holds the protocol.
    if (TIcmpAddress::FromBytes(AF_INET, quote + 16) != expected.Target) return false;
    icmp = quote + ihl;
  } else {
    // The quote is read as a 40-byte IPv6 header directly followed by ICMPv6: byte 6 is the next
    // header, and the destination starts at byte 24.
    if (len < kIPv6HeaderSize + kIcmpHeaderSize || (quote[0] >> 4) != 6 || quote[6] != kProtoIcmpV6) return false;
    if (TIcmpAddress::FromBytes(AF_INET6, quote + 24) != expected.Target) return false;
    icmp = quote + kIPv6HeaderSize;
  }
  const uint8_t echoType = family == AF_INET ? kV4Echo : kV6Echo;
  // Identifier and sequence sit at bytes 4 and 6 of the quoted echo header.
  return icmp[0] == echoType && Get16(icmp + 4) == expected.Identifier && Get16(icmp + 6) == expected.Sequence;
}

TIcmpAnswer Malformed(const TIcmpAddress& source, size_t len, const char* what) {
  TIcmpAnswer a;
  a.Kind = TIcmpAnswerKind::Malformed;
  a.Source = source;
  a.Message = "Invalid ICMP answer from " + source.ToString() + " (" + std::to_string(len) + " bytes): " + what;
  return a;
}

}  // namespace

std::string TIcmpAddress::ToString() const {
  char buf[INET6_ADDRSTRLEN] = {};
  // Other families print as an empty text.
  if (Family != AF_INET && Family != AF_INET6) return "";
  ::inet_ntop(Family, Bytes.data(), buf, sizeof buf);
  return buf;
}

TIcmpAddress TIcmpAddress::FromBytes(int family, const uint8_t* bytes) {
  TIcmpAddress a;
  a.Family = family;
  // Only 4 bytes are copied for IPv4 and the rest stay zero, so the defaulted == finds two equal
  // IPv4 addresses equal.
  std::memcpy(a.Bytes.data(), bytes, family == AF_INET ? 4 : 16);
  return a;
}

uint16_t InternetChecksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  // Sums 16-bit big-endian words; an odd last byte counts as the high byte of a word padded with
  // zero.
  for (size_t i = 0; i + 1 < len; i += 2) sum += Get16(data + i);
  if (len % 2) sum += static_cast<uint32_t>(data[len - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::vector<uint8_t> BuildEchoRequest(int family, uint16_t identifier, uint16_t sequence, uint32_t tick) {
  // The buffer starts zeroed, so the checksum below is computed with its own field at 0, and bytes
  // 12 to 19 stay 0.
  std::vector<uint8_t> p(kEchoRequestSize, 0);
  p[0] = family == AF_INET ? kV4Echo : kV6Echo;
  Put16(&p[4], identifier);
  Put16(&p[6], sequence);
  // The tick count goes in host order, as the sender's own clock reading.
  std::memcpy(&p[8], &tick, sizeof tick);
  // The fill starts at byte 20, which is 52 minus 32.
  std::memset(&p[kEchoRequestSize - kEchoFillSize], 'E', kEchoFillSize);
  if (family == AF_INET) Put16(&p[2], InternetChecksum(p.data(), p.size()));
  return p;
}

TIcmpAnswer ParseIcmpAnswer(const uint8_t* data, size_t len, const TIcmpDatagramInfo& info,
                            const TIcmpExpected& expected) {
  const int family = expected.Target.Family;
  TIcmpAddress source = info.Source;
  int ttl = info.Ttl;
  const uint8_t* icmp = data;
  size_t icmpLen = len;
  uint32_t byteCount;

  // A raw IPv4 socket delivers the IP header, so the source comes from bytes 12 to 15 and the TTL
  // from byte 8.
  if (family == AF_INET && info.HasIpHeader) {
    if (len < kIPv4HeaderSize) return Malformed(source, len, "shorter than an IP header");
    const size_t ihl = static_cast<size_t>(data[0] & 0x0F) * 4;
    if ((data[0] >> 4) != 4 || ihl < kIPv4HeaderSize || ihl > len) return Malformed(source, len, "bad IP header");
    source = TIcmpAddress::FromBytes(AF_INET, data + 12);
    ttl = data[8];
    icmp = data + ihl;
    icmpLen = len - ihl;
    byteCount = static_cast<uint32_t>(len);
  } else {
    // Without a header, its size is added so ByteCount covers the whole IP datagram: a 52-byte
    // reply gives 72 over IPv4 and 92 over IPv6.
    byteCount = static_cast<uint32_t>(len) + (family == AF_INET ? kIPv4HeaderSize : kIPv6HeaderSize);
  }
  if (icmpLen < kIcmpHeaderSize) return Malformed(source, len, "shorter than its IP header and 8 bytes");

  TIcmpAnswer a;
  a.Source = source;
  a.Type = icmp[0];
  a.Code = icmp[1];
  // A missing TTL (-1) is reported as 0.
  a.Ttl = ttl < 0 ? 0 : ttl;
  a.ByteCount = byteCount;
  a.Sequence = Get16(icmp + 6);

  const uint8_t replyType = family == AF_INET ? kV4EchoReply : kV6EchoReply;
  // An echo reply that does not match keeps the default kind Unrelated.
  if (a.Type == replyType) {
    // Other programs' and other items' replies reach a raw socket too.
    if (Get16(icmp + 4) == expected.Identifier && a.Sequence == expected.Sequence && source == expected.Target)
      a.Kind = TIcmpAnswerKind::EchoReply;
    return a;
  }
  if (IsErrorType(family, a.Type) &&
      QuotesOurRequest(family, icmp + kIcmpHeaderSize, icmpLen - kIcmpHeaderSize, expected)) {
    a.Kind = TIcmpAnswerKind::HostError;
    // An error message carries no echo sequence of its own, so the expected one is reported.
    a.Sequence = expected.Sequence;
    a.Message = IcmpErrorMessage(source, family, a.Type, a.Code);
  }
  return a;
}

std::string IcmpErrorReason(int family, uint8_t type, uint8_t code) {
  static const char* const v4Unreachable[] = {
      "destination network unreachable",
      "destination host unreachable",
      "destination protocol unreachable",
      "destination port unreachable",
      "fragmentation needed",
      "source route failed",
      "destination network unknown",
      "destination host unknown",
      "source host isolated",
      "destination network administratively prohibited",
      "destination host administratively prohibited",
      "destination network unreachable for type of service",
      "destination host unreachable for type of service",
      "communication administratively prohibited",
      "host precedence violation",
      "precedence cutoff in effect",
  };
  static const char* const v6Unreachable[] = {
      "no route to destination",
      "communication administratively prohibited",
      "beyond scope of source address",
      "destination address unreachable",
      "destination port unreachable",
      "source address failed ingress/egress policy",
      "reject route to destination",
  };
  const std::string codeText = " (code " + std::to_string(code) + ")";
  if (family == AF_INET) {
    switch (type) {
      case kV4Unreachable:
        // The code indexes the table, so IPv4 code 1 gives "destination host unreachable". Codes
        // past the table's end get the generic text with the code.
        if (code < std::size(v4Unreachable)) return v4Unreachable[code];
        return "destination unreachable" + codeText;
      case kV4TimeExceeded:
        if (code == 0) return "time to live exceeded in transit";
        if (code == 1) return "fragment reassembly time exceeded";
        return "time exceeded" + codeText;
      case kV4ParamProblem:
        return "parameter problem" + codeText;
    }
  } else {
    switch (type) {
      case kV6Unreachable:
        if (code < std::size(v6Unreachable)) return v6Unreachable[code];
        return "destination unreachable" + codeText;
      case kV6TooBig:
        return "packet too big";
      case kV6TimeExceeded:
        if (code == 0) return "hop limit exceeded in transit";
        if (code == 1) return "fragment reassembly time exceeded";
        return "time exceeded" + codeText;
      case kV6ParamProblem:
        return "parameter problem" + codeText;
    }
  }
  // Types outside the switch, including those of the other family, give a generic text such as
  // "ICMP type 5 (code 0)".
  return "ICMP type " + std::to_string(type) + codeText;
}

std::string IcmpErrorMessage(const TIcmpAddress& reporter, int family, uint8_t type, uint8_t code) {
  return "PING Failed: " + IcmpErrorReason(family, type, code) + ", reported by " + reporter.ToString();
}

std::string FormatPingDescription(uint32_t byteCount, const std::string& source, uint16_t sequence, int ttl,
                                  uint32_t roundTripMs) {
  std::string s = std::to_string(byteCount) + " bytes from " + source + ": icmp_seq=" + std::to_string(sequence) +
                  " ttl=" + std::to_string(ttl) + " time";
  // A round trip of 0 ms is shown as "time<1"; any other value as "time=N".
  s += roundTripMs > 0 ? "=" + std::to_string(roundTripMs) : std::string("<1");
  return s + " ms";
}
