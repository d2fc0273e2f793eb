#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// DNS messages of the DNS check: the question it sends and the text it makes
// of a reply. Pure functions over bytes; the socket work is the check's.

inline constexpr size_t kDnsMaxReplySize = 8192;

// "1hour1min1sec": days, hours, minutes and seconds that are not zero, in
// that order; empty for 0.
std::string DnsDurationText(uint32_t seconds);

// The name a PTR question asks for: an IPv4 address becomes d.c.b.a.in-addr.arpa,
// an IPv6 address its reversed nibbles under ip6.arpa; a name that already
// is a reverse name, or is no address, stays as it is.
std::string ReverseLookupName(const std::string& name);

// The question datagram: the given id, recursion desired, one question of
// class IN. Throws std::runtime_error for a name that is not a valid domain name.
std::string BuildDnsQuery(const std::string& name, uint16_t type, uint16_t id);

// The answer text of a reply: the text of every record of the answer,
// authority and additional sections, in order. A reply cut short is read as
// far as it goes. Throws std::runtime_error for a reply shorter than a
// header, one with another id than questionId, and one with a nonzero reply
// code, with the message for that case.
std::string DnsAnswerText(const uint8_t* data, size_t len, uint16_t questionId);
