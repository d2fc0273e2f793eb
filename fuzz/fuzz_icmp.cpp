// A datagram received on an ICMP socket, for both families and both socket kinds.
#include <sys/socket.h>

#include <cstdint>

#include "IcmpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  TIcmpDatagramInfo info;
  info.HasIpHeader = mode & 1;
  const int family = (mode & 2) ? AF_INET6 : AF_INET;
  const uint8_t source[16] = {127, 0, 0, 1};
  info.Source = TIcmpAddress::FromBytes(family, source);
  info.Ttl = 64;
  TIcmpExpected expected;
  expected.Identifier = 0x1234;
  expected.Target = info.Source;
  TIcmpAnswer answer = ParseIcmpAnswer(data + 1, size - 1, info, expected);
  if (answer.Kind == TIcmpAnswerKind::EchoReply && answer.ByteCount == 0) __builtin_trap();
  return 0;
}
