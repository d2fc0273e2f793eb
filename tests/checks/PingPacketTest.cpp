/*
 * Unit tests for the ICMP helpers: building an echo request, the internet checksum, formatting a
 * reply line and sorting a received datagram with ParseIcmpAnswer. Small builders make addresses,
 * ICMP headers with identifier and sequence in network byte order, minimal IPv4 datagrams and IPv6
 * headers, so that test answers can be put together byte by byte. ParseIcmpAnswer takes the bytes,
 * a TIcmpDatagramInfo saying whether an IP header is included and which source and TTL the socket
 * gave, and a TIcmpExpected with the identifier and target. The tests check the kind, the message
 * and the reply fields.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "IcmpPacket.h"

namespace {

// inet_pton writes only the first four bytes for IPv4, and its result is not checked.
TIcmpAddress V4(const char* text) {
  TIcmpAddress a;
  a.Family = AF_INET;
  ::inet_pton(AF_INET, text, a.Bytes.data());
  return a;
}

TIcmpAddress V6(const char* text) {
  TIcmpAddress a;
  a.Family = AF_INET6;
  ::inet_pton(AF_INET6, text, a.Bytes.data());
  return a;
}

using Bytes = std::vector<uint8_t>;

// An 8-byte header followed by dataLen zero bytes, with the checksum left at zero. The default 44
// bytes of data give the 52-byte size of a real request, so a reply inside a 20-byte IPv4 header
// counts as 72 bytes.
Bytes Icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, size_t dataLen = 44) {
  Bytes p(8 + dataLen, 0);
  p[0] = type;
  p[1] = code;
  p[4] = static_cast<uint8_t>(id >> 8);
  p[5] = static_cast<uint8_t>(id);
  p[6] = static_cast<uint8_t>(seq >> 8);
  p[7] = static_cast<uint8_t>(seq);
  return p;
}

// 0x45 means version 4 with a five-word (20-byte) header. The total length is big-endian, protocol
// 1 is ICMP, and the header checksum stays zero.
Bytes V4Datagram(const TIcmpAddress& src, const TIcmpAddress& dst, uint8_t ttl, const Bytes& payload) {
  const size_t total = 20 + payload.size();
  Bytes p(total, 0);
  p[0] = 0x45;
  p[2] = static_cast<uint8_t>(total >> 8);
  p[3] = static_cast<uint8_t>(total);
  p[8] = ttl;
  p[9] = 1;
  std::memcpy(&p[12], src.Bytes.data(), 4);
  std::memcpy(&p[16], dst.Bytes.data(), 4);
  std::copy(payload.begin(), payload.end(), p.begin() + 20);
  return p;
}

// Version 6, payload length, next header 58 (ICMPv6) and hop limit 64, followed by the two 16-byte
// addresses.
Bytes V6Header(const TIcmpAddress& src, const TIcmpAddress& dst, size_t payloadLen) {
  Bytes p(40, 0);
  p[0] = 0x60;
  p[4] = static_cast<uint8_t>(payloadLen >> 8);
  p[5] = static_cast<uint8_t>(payloadLen);
  p[6] = 58;
  p[7] = 64;
  std::memcpy(&p[8], src.Bytes.data(), 16);
  std::memcpy(&p[24], dst.Bytes.data(), 16);
  return p;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Layout: 8 header bytes, a 4-byte tick in host order, 8 zero bytes, then 32 'E' bytes, 52 in all.
// Summed over a packet that includes its own checksum, a correct checksum gives 0.
TEST(IcmpPacket, EchoRequestLayout) {
  const Bytes v4 = BuildEchoRequest(AF_INET, 0x1234, kEchoSequence, 0xA1B2C3D4);
  ASSERT_EQ(v4.size(), 52u);
  EXPECT_EQ(v4[0], 8);
  EXPECT_EQ(v4[1], 0);
  EXPECT_EQ(InternetChecksum(v4.data(), v4.size()), 0) << "checksum must verify";
  EXPECT_EQ(v4[4], 0x12);
  EXPECT_EQ(v4[5], 0x34);
  EXPECT_EQ(v4[6] << 8 | v4[7], 3489);
  uint32_t tick;
  std::memcpy(&tick, &v4[8], 4);
  EXPECT_EQ(tick, 0xA1B2C3D4u);
  for (size_t i = 12; i < 20; ++i) EXPECT_EQ(v4[i], 0) << i;
  for (size_t i = 20; i < 52; ++i) EXPECT_EQ(v4[i], 'E') << i;

  const Bytes v6 = BuildEchoRequest(AF_INET6, 7, kEchoSequence, 0);
  EXPECT_EQ(v6[0], 128);
  EXPECT_EQ(v6[2] | v6[3], 0) << "the kernel fills in the ICMPv6 checksum";

  // An odd last byte is padded with a zero low byte: 0x0001 + 0xF200 = 0xF201, and the checksum is
  // its complement.
  const uint8_t odd[] = {0x00, 0x01, 0xF2};
  EXPECT_EQ(InternetChecksum(odd, 3), static_cast<uint16_t>(~0xF201 & 0xFFFF));
}

// A round-trip time of 0 prints as time<1 ms; any other value prints as whole milliseconds.
TEST(IcmpPacket, DescriptionShowsWholeMillisecondsOrBelowOne) {
  struct Case {
    uint32_t rtt;
    const char* text;
  } cases[] = {
      {15, "72 bytes from 10.0.0.2: icmp_seq=3489 ttl=63 time=15 ms"},
      {0, "72 bytes from 10.0.0.2: icmp_seq=3489 ttl=63 time<1 ms"},
      {1, "72 bytes from 10.0.0.2: icmp_seq=3489 ttl=63 time=1 ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPingDescription(72, "10.0.0.2", 3489, 63, c.rtt), c.text);
}

// With HasIpHeader set, the parser reads the IP header itself. A reply must match the identifier,
// sequence 3489 and the target as sender. Error answers count only if the datagram they quote was
// sent to the target with this identifier, and a redirect is never a host error.
TEST(IcmpPacket, RawIPv4AnswersAreMatchedByIdentifierSequenceAndSource) {
  const TIcmpAddress target = V4("10.0.0.2"), me = V4("10.0.0.1"), router = V4("10.0.9.1");
  TIcmpExpected ex;
  ex.Identifier = 0x4242;
  ex.Target = target;
  TIcmpDatagramInfo raw;
  raw.HasIpHeader = true;
  raw.Source = target;

  const Bytes request = Icmp(8, 0, 0x4242, 3489);
  const Bytes quote = V4Datagram(me, target, 64, request);
  const Bytes quoteForOther = V4Datagram(me, V4("10.0.0.3"), 64, request);
  const Bytes quoteOtherId = V4Datagram(me, target, 64, Icmp(8, 0, 0x4243, 3489));
  // 24 bytes hold the quoted IP header but only four ICMP bytes, so the identifier cannot be read.
  const Bytes cutQuote(quote.begin(), quote.begin() + 24);

  struct Case {
    const char* name;
    Bytes datagram;
    TIcmpAnswerKind kind;
    const char* message;
  } cases[] = {
      {"reply", V4Datagram(target, me, 61, Icmp(0, 0, 0x4242, 3489)), TIcmpAnswerKind::EchoReply, ""},
      {"other identifier", V4Datagram(target, me, 61, Icmp(0, 0, 0x4243, 3489)), TIcmpAnswerKind::Unrelated, ""},
      {"other sequence", V4Datagram(target, me, 61, Icmp(0, 0, 0x4242, 3490)), TIcmpAnswerKind::Unrelated, ""},
      {"other source", V4Datagram(V4("10.0.0.3"), me, 61, Icmp(0, 0, 0x4242, 3489)), TIcmpAnswerKind::Unrelated,
       ""},
      {"echo request", V4Datagram(target, me, 61, Icmp(8, 0, 0x4242, 3489)), TIcmpAnswerKind::Unrelated, ""},
      {"redirect", V4Datagram(router, me, 61, Concat(Icmp(5, 1, 0, 0, 0), quote)), TIcmpAnswerKind::Unrelated, ""},
      {"host unreachable", V4Datagram(router, me, 60, Concat(Icmp(3, 1, 0, 0, 0), quote)),
       TIcmpAnswerKind::HostError, "PING Failed: destination host unreachable, reported by 10.0.9.1"},
      {"ttl exceeded", V4Datagram(router, me, 60, Concat(Icmp(11, 0, 0, 0, 0), quote)), TIcmpAnswerKind::HostError,
       "PING Failed: time to live exceeded in transit, reported by 10.0.9.1"},
      {"unreachable for another target", V4Datagram(router, me, 60, Concat(Icmp(3, 1, 0, 0, 0), quoteForOther)),
       TIcmpAnswerKind::Unrelated, ""},
      {"unreachable for another identifier", V4Datagram(router, me, 60, Concat(Icmp(3, 1, 0, 0, 0), quoteOtherId)),
       TIcmpAnswerKind::Unrelated, ""},
      {"unreachable with a cut quote", V4Datagram(router, me, 60, Concat(Icmp(3, 1, 0, 0, 0), cutQuote)),
       TIcmpAnswerKind::Unrelated, ""},
      {"shorter than header and 8 bytes", V4Datagram(target, me, 61, Bytes{0, 0, 0, 0}), TIcmpAnswerKind::Malformed,
       "Invalid ICMP answer from 10.0.0.2 (24 bytes): shorter than its IP header and 8 bytes"},
      {"no IP header", Bytes{0x45, 0, 0}, TIcmpAnswerKind::Malformed,
       "Invalid ICMP answer from 10.0.0.2 (3 bytes): shorter than an IP header"},
      {"header length beyond the datagram", Bytes(21, 0x4F), TIcmpAnswerKind::Malformed,
       "Invalid ICMP answer from 10.0.0.2 (21 bytes): bad IP header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TIcmpAnswer a = ParseIcmpAnswer(c.datagram.data(), c.datagram.size(), raw, ex);
    EXPECT_EQ(a.Kind, c.kind);
    EXPECT_EQ(a.Message, c.message);
  }

  // ByteCount is the whole datagram, 20 + 8 + 44 = 72, and Ttl comes from the IP header.
  const Bytes reply = V4Datagram(target, me, 61, Icmp(0, 0, 0x4242, 3489));
  const TIcmpAnswer a = ParseIcmpAnswer(reply.data(), reply.size(), raw, ex);
  EXPECT_EQ(a.ByteCount, 72u);
  EXPECT_EQ(a.Ttl, 61);
  EXPECT_EQ(a.Sequence, 3489);
  EXPECT_EQ(a.Source.ToString(), "10.0.0.2");
}

// With no IP header in the bytes, the parser adds the family's header size to ByteCount (52 + 20 =
// 72, or 52 + 40 = 92) and takes TTL and source from dgram.
TEST(IcmpPacket, AnswersWithoutIpHeaderCountTheHeaderAndTakeSourceAndTtlFromTheSocket) {
  TIcmpExpected ex;
  ex.Identifier = 9;
  ex.Target = V4("127.0.0.1");
  TIcmpDatagramInfo dgram;
  dgram.Source = V4("127.0.0.1");
  dgram.Ttl = 64;
  const Bytes reply = Icmp(0, 0, 9, 3489);
  TIcmpAnswer a = ParseIcmpAnswer(reply.data(), reply.size(), dgram, ex);
  EXPECT_EQ(a.Kind, TIcmpAnswerKind::EchoReply);
  EXPECT_EQ(a.ByteCount, 72u);
  EXPECT_EQ(a.Ttl, 64);

  const TIcmpAddress target6 = V6("2001:db8::2"), me6 = V6("2001:db8::1"), router6 = V6("2001:db8:9::1");
  ex.Target = target6;
  dgram.Source = target6;
  dgram.Ttl = 63;
  const Bytes reply6 = Icmp(129, 0, 9, 3489);
  a = ParseIcmpAnswer(reply6.data(), reply6.size(), dgram, ex);
  EXPECT_EQ(a.Kind, TIcmpAnswerKind::EchoReply);
  EXPECT_EQ(a.ByteCount, 92u);
  EXPECT_EQ(a.Source.ToString(), "2001:db8::2");

  const Bytes request6 = Icmp(128, 0, 9, 3489);
  // ICMPv6 type 1 code 3 quotes an IPv6 header plus the original request; it is sent by the
  // router, not by the target.
  const Bytes error6 = Concat(Concat(Icmp(1, 3, 0, 0, 0), V6Header(me6, target6, request6.size())), request6);
  dgram.Source = router6;
  a = ParseIcmpAnswer(error6.data(), error6.size(), dgram, ex);
  EXPECT_EQ(a.Kind, TIcmpAnswerKind::HostError);
  EXPECT_EQ(a.Message, "PING Failed: destination address unreachable, reported by 2001:db8:9::1");

  // This error quotes a different destination, so it is not matched to the target.
  const Bytes wrongTarget =
      Concat(Concat(Icmp(3, 0, 0, 0, 0), V6Header(me6, V6("2001:db8::3"), request6.size())), request6);
  EXPECT_EQ(ParseIcmpAnswer(wrongTarget.data(), wrongTarget.size(), dgram, ex).Kind, TIcmpAnswerKind::Unrelated);

  // Three bytes are too short for an ICMP header.
  const Bytes tiny = {129, 0, 0};
  EXPECT_EQ(ParseIcmpAnswer(tiny.data(), tiny.size(), dgram, ex).Kind, TIcmpAnswerKind::Malformed);
}

}  // namespace
