#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "UnitBaseMonitorItem.h"  // TSocksSettings

// A refused or malformed SOCKS exchange; the message gives the reason without
// naming the proxy, which the connection adds.
class ESocksError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Requests and reply checks work on bytes only, so they can be tested and
// fuzzed without a socket.

// SOCKS 4 (ipv4 given) or 4A (ipv4 empty: the proxy resolves hostName).
std::string BuildSocks4Request(const std::optional<std::array<uint8_t, 4>>& ipv4, std::string_view hostName,
                               uint16_t port, std::string_view userId);
inline constexpr std::size_t kSocks4ReplyLength = 8;
// Throws ESocksError unless the 8-byte reply grants the request.
void CheckSocks4Reply(std::string_view reply);
std::string Socks4ReplyMeaning(uint8_t code);

// Offers "no authentication", and user name / password when offerUserPassword.
std::string BuildSocks5Greeting(bool offerUserPassword);
// The method the proxy chose from its 2-byte answer (0 or 2); throws when it
// chose none or one that was not offered.
uint8_t CheckSocks5MethodChoice(std::string_view reply, bool offeredUserPassword);
std::string BuildSocks5UserPassword(std::string_view user, std::string_view password);
void CheckSocks5AuthReply(std::string_view reply);
// CONNECT to an IPv4 or IPv6 literal, else to the name for the proxy to resolve.
std::string BuildSocks5Connect(std::string_view host, uint16_t port);
// Bytes to read first; from them Socks5ReplyLength tells the whole length.
inline constexpr std::size_t kSocks5ReplyHeadLength = 5;
std::size_t Socks5ReplyLength(std::string_view head);
// Throws ESocksError unless the complete reply reports success.
void CheckSocks5Reply(std::string_view reply);
std::string Socks5ReplyMeaning(uint8_t code);

// The proxy's side of a connection during the hand-shake.
struct TSocksIo {
  std::function<void(std::string_view)> Send;
  std::function<std::string(std::size_t)> ReceiveExact;
};

// Asks the proxy to connect to host:port. For SOCKS 4, targetIpv4 must hold
// the target's IPv4 address (SOCKS 4 cannot carry a name).
void SocksHandshake(const TSocksSettings& socks, const std::string& host, uint16_t port, const TSocksIo& io,
                    const std::optional<std::array<uint8_t, 4>>& targetIpv4);

// "SOCKS4", "SOCKS4A" or "SOCKS5".
std::string SocksVersionName(TSocksVersion version);
