/*
 * Builds and checks the byte messages of the SOCKS 4, 4A and 5 client hand-shakes, each builder
 * and checker working on plain strings with no I/O. SocksHandshake drives them over io in protocol
 * order: for SOCKS 4 and 4A one request and one fixed-size reply; for SOCKS 5 the greeting, the
 * method choice, an optional user and password exchange, then the connect request and its
 * variable-length reply. Each refusal or malformed reply it checks throws ESocksError with a
 * readable reason.
 */
#include "SocksClient.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

void AppendPort(std::string& out, uint16_t port) {
  // Network byte order: port 1080 (0x0438) becomes the bytes 0x04, 0x38.
  out += static_cast<char>(port >> 8);
  out += static_cast<char>(port & 0xff);
}

uint8_t Byte(std::string_view bytes, std::size_t index) { return static_cast<uint8_t>(bytes[index]); }

std::string Hex(uint8_t value) {
  static const char digits[] = "0123456789abcdef";
  // Two lowercase digits after "0x", e.g. 255 gives "0xff".
  return std::string("0x") + digits[value >> 4] + digits[value & 15];
}

}  // namespace

std::string SocksVersionName(TSocksVersion version) {
  switch (version) {
    case TSocksVersion::Socks4:
      return "SOCKS4";
    case TSocksVersion::Socks4A:
      return "SOCKS4A";
    case TSocksVersion::Socks5:
      break;
  }
  // Socks5 and any value outside the listed cases both give "SOCKS5".
  return "SOCKS5";
}

std::string BuildSocks4Request(const std::optional<std::array<uint8_t, 4>>& ipv4, std::string_view hostName,
                               uint16_t port, std::string_view userId) {
  // Fields end with NUL, so an embedded NUL would cut the field short.
  if (userId.find('\0') != std::string_view::npos) throw ESocksError("the user name holds a NUL byte");
  if (!ipv4 && (hostName.empty() || hostName.find('\0') != std::string_view::npos))
    throw ESocksError("invalid target host name");
  // Version 4, command 1 (connect), then port, address, user id and, for 4A only, the host name.
  std::string out{'\x04', '\x01'};
  AppendPort(out, port);
  // SOCKS 4A marks "the proxy resolves the name" with the address 0.0.0.x, x != 0.
  std::array<uint8_t, 4> address = ipv4 ? *ipv4 : std::array<uint8_t, 4>{0, 0, 0, 1};
  for (uint8_t b : address) out += static_cast<char>(b);
  out += userId;
  out += '\0';
  if (!ipv4) {
    out += hostName;
    out += '\0';
  }
  return out;
}

std::string Socks4ReplyMeaning(uint8_t code) {
  switch (code) {
    case 90:
      return "request granted";
    case 91:
      return "request rejected or failed";
    case 92:
      return "request rejected: the proxy cannot reach the client's identd";
    case 93:
      return "request rejected: identd reports a different user id";
  }
  return "unknown reply code " + std::to_string(code);
}

void CheckSocks4Reply(std::string_view reply) {
  // Byte 0 of a SOCKS4 reply is the reply version and must be 0; byte 1 is the status, 90 meaning
  // granted.
  if (reply.size() != kSocks4ReplyLength || Byte(reply, 0) != 0)
    throw ESocksError("invalid SOCKS4 reply");
  if (Byte(reply, 1) != 90) throw ESocksError(Socks4ReplyMeaning(Byte(reply, 1)));
}

std::string BuildSocks5Greeting(bool offerUserPassword) {
  // Version 5, the count of methods, then method 0 (no authentication) and, with a user name,
  // method 2 (user name and password).
  if (offerUserPassword) return std::string{'\x05', '\x02', '\x00', '\x02'};
  return std::string{'\x05', '\x01', '\x00'};
}

uint8_t CheckSocks5MethodChoice(std::string_view reply, bool offeredUserPassword) {
  if (reply.size() != 2 || Byte(reply, 0) != 5) throw ESocksError("invalid SOCKS5 reply to the greeting");
  uint8_t method = Byte(reply, 1);
  if (method == 0xff)
    throw ESocksError(offeredUserPassword ? "the proxy accepts none of the offered authentication methods"
                                          : "the proxy requires authentication (set a proxy user name)");
  // Method 2 is accepted only when it was offered; any other choice throws below.
  if (method == 0 || (method == 2 && offeredUserPassword)) return method;
  throw ESocksError("the proxy chose an authentication method that was not offered (" + Hex(method) + ")");
}

std::string BuildSocks5UserPassword(std::string_view user, std::string_view password) {
  // Each field carries a one-byte length prefix, hence the 255-byte limit.
  if (user.size() > 255 || password.size() > 255)
    throw ESocksError("proxy user name or password longer than 255 bytes");
  // Sub-negotiation version 1, then length and user, length and password.
  std::string out{'\x01'};
  out += static_cast<char>(user.size());
  out += user;
  out += static_cast<char>(password.size());
  out += password;
  return out;
}

void CheckSocks5AuthReply(std::string_view reply) {
  if (reply.size() != 2 || Byte(reply, 0) != 1) throw ESocksError("invalid SOCKS5 authentication reply");
  if (Byte(reply, 1) != 0) throw ESocksError("the proxy refused the user name or password");
}

std::string BuildSocks5Connect(std::string_view host, uint16_t port) {
  // Version 5, command 1 (connect), reserved 0, then address type and address.
  std::string out{'\x05', '\x01', '\x00'};
  std::string hostText(host);
  // Sixteen bytes hold either an IPv4 or an IPv6 address.
  unsigned char address[16];
  if (inet_pton(AF_INET, hostText.c_str(), address) == 1) {
    out += '\x01';
    out.append(reinterpret_cast<const char*>(address), 4);
  } else if (inet_pton(AF_INET6, hostText.c_str(), address) == 1) {
    out += '\x04';
    out.append(reinterpret_cast<const char*>(address), 16);
  } else {
    if (host.empty() || host.size() > 255) throw ESocksError("target host name empty or longer than 255 bytes");
    // A name that is no address literal is sent for the proxy to resolve, as type 3 with a
    // one-byte length.
    out += '\x03';
    out += static_cast<char>(host.size());
    out += host;
  }
  AppendPort(out, port);
  return out;
}

std::size_t Socks5ReplyLength(std::string_view head) {
  if (head.size() < kSocks5ReplyHeadLength || Byte(head, 0) != 5) throw ESocksError("invalid SOCKS5 reply");
  // VER REP RSV ATYP, the bound address, then two bytes of port.
  switch (Byte(head, 3)) {
    case 1:
      return 4 + 4 + 2;
    case 4:
      return 4 + 16 + 2;
    case 3:
      // Example: a bound name of 11 bytes gives 4 + 1 + 11 + 2 = 18 bytes in all.
      return 4 + 1 + Byte(head, 4) + 2;
  }
  // A failure reply may come with a bad address type; still report its code.
  if (Byte(head, 1) != 0) throw ESocksError(Socks5ReplyMeaning(Byte(head, 1)));
  throw ESocksError("invalid SOCKS5 reply address type " + Hex(Byte(head, 3)));
}

std::string Socks5ReplyMeaning(uint8_t code) {
  switch (code) {
    case 0:
      return "succeeded";
    case 1:
      return "general SOCKS server failure";
    case 2:
      return "connection not allowed by ruleset";
    case 3:
      return "Network unreachable";
    case 4:
      return "Host unreachable";
    case 5:
      return "Connection refused";
    case 6:
      return "TTL expired";
    case 7:
      return "command not supported";
    case 8:
      return "address type not supported";
  }
  return "unknown reply code " + Hex(code);
}

void CheckSocks5Reply(std::string_view reply) {
  // The size must match the address type exactly, so trailing or missing bytes are rejected.
  if (reply.size() < kSocks5ReplyHeadLength || reply.size() != Socks5ReplyLength(reply))
    throw ESocksError("invalid SOCKS5 reply");
  if (Byte(reply, 1) != 0) throw ESocksError(Socks5ReplyMeaning(Byte(reply, 1)));
}

void SocksHandshake(const TSocksSettings& socks, const std::string& host, uint16_t port, const TSocksIo& io,
                    const std::optional<std::array<uint8_t, 4>>& targetIpv4) {
  if (socks.Version != TSocksVersion::Socks5) {
    std::optional<std::array<uint8_t, 4>> address = targetIpv4;
    if (!address) {
      std::array<uint8_t, 4> literal;
      // A literal IPv4 host is used even when the caller passed no address.
      if (inet_pton(AF_INET, host.c_str(), literal.data()) == 1) address = literal;
    }
    if (socks.Version == TSocksVersion::Socks4 && !address)
      throw ESocksError("SOCKS4 needs an IPv4 address for " + host);
    io.Send(BuildSocks4Request(address, host, port, socks.Username));
    CheckSocks4Reply(io.ReceiveExact(kSocks4ReplyLength));
    return;
  }
  // User name and password are offered only when a user name is set.
  bool offerUserPassword = !socks.Username.empty();
  io.Send(BuildSocks5Greeting(offerUserPassword));
  if (CheckSocks5MethodChoice(io.ReceiveExact(2), offerUserPassword) == 2) {
    io.Send(BuildSocks5UserPassword(socks.Username, socks.Password));
    CheckSocks5AuthReply(io.ReceiveExact(2));
  }
  io.Send(BuildSocks5Connect(host, port));
  std::string reply = io.ReceiveExact(kSocks5ReplyHeadLength);
  // A failure code is reported before the rest is read, because a failed reply may carry an
  // address type whose length cannot be known.
  if (Byte(reply, 0) == 5 && Byte(reply, 1) != 0) throw ESocksError(Socks5ReplyMeaning(Byte(reply, 1)));
  // The head fixes the total length, so exactly the remaining bytes are read.
  reply += io.ReceiveExact(Socks5ReplyLength(reply) - reply.size());
  CheckSocks5Reply(reply);
}
