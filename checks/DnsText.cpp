/*
 * Builds DNS question datagrams and turns reply datagrams into display text, using ldns for the
 * wire format. BuildDnsQuery has ldns make and serialise a one-question packet. DnsAnswerText
 * checks the header by hand (length, id, reply code), then walks the question and record sections
 * with ldns_wire2rr, which advances one shared offset. It passes each record to RecordText, which
 * picks a formatter by record type; the byte-level helpers NameText, StringText and Number32 read
 * single rdata fields and fail when a field has the wrong shape. ReverseLookupName and
 * DnsDurationText are independent text helpers.
 */
#include "DnsText.h"

#include <arpa/inet.h>
#include <ldns/ldns.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "TextUtils.h"

namespace {

// Deleter for RrPtr, so a parsed record is freed on every path out of the reading loop, including
// the early return.
struct RrFree {
  void operator()(ldns_rr* rr) const { ldns_rr_free(rr); }
};
using RrPtr = std::unique_ptr<ldns_rr, RrFree>;

// Deleter that frees the question packet in BuildDnsQuery when it is built, and again if
// serialising it throws.
struct PktFree {
  void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};

// Returns the field only when it exists and has the expected ldns type; otherwise null, so callers
// reject a record with a missing or mistyped field instead of reading it.
const ldns_rdf* Field(const ldns_rr* rr, size_t index, ldns_rdf_type type) {
  if (ldns_rr_rd_count(rr) <= index) return nullptr;
  const ldns_rdf* f = ldns_rr_rdf(rr, index);
  return f && ldns_rdf_get_type(f) == type ? f : nullptr;
}

// Dotted labels without the final dot, bytes as they are.
bool NameText(const ldns_rr* rr, size_t index, std::string& out) {
  const ldns_rdf* f = Field(rr, index, LDNS_RDF_TYPE_DNAME);
  if (!f) return false;
  const uint8_t* d = ldns_rdf_data(f);
  const size_t size = ldns_rdf_size(f);
  std::string text;
  size_t pos = 0;
  while (pos < size && d[pos] != 0) {
    const size_t len = d[pos];
    // A label whose length runs past the end of the field fails the whole name instead of being
    // cut short.
    if (pos + 1 + len > size) return false;
    // A dot goes only between labels, so there is never a leading or trailing dot.
    if (!text.empty()) text += '.';
    text.append(reinterpret_cast<const char*>(d + pos + 1), len);
    pos += 1 + len;
  }
  out = std::move(text);
  return true;
}

// A character string: one length byte, then the bytes.
bool StringText(const ldns_rdf* f, std::string& out) {
  if (!f || ldns_rdf_get_type(f) != LDNS_RDF_TYPE_STR) return false;
  const uint8_t* d = ldns_rdf_data(f);
  const size_t size = ldns_rdf_size(f);
  // The declared length must fit within the field; any bytes after it are ignored.
  if (size < 1 || static_cast<size_t>(d[0]) + 1 > size) return false;
  out.assign(reinterpret_cast<const char*>(d + 1), d[0]);
  return true;
}

// Reads any 4-byte field as a big-endian unsigned number, whatever its ldns type; any other size
// fails. Bytes 00 00 0E 10 give 3600.
bool Number32(const ldns_rr* rr, size_t index, uint32_t& out) {
  if (ldns_rr_rd_count(rr) <= index) return false;
  const ldns_rdf* f = ldns_rr_rdf(rr, index);
  if (!f || ldns_rdf_size(f) != 4) return false;
  const uint8_t* d = ldns_rdf_data(f);
  out = static_cast<uint32_t>(d[0]) << 24 | static_cast<uint32_t>(d[1]) << 16 | static_cast<uint32_t>(d[2]) << 8 | d[3];
  return true;
}

// If any of the seven SOA fields is missing or has the wrong shape, the record shows nothing. The
// lines are joined with CRLF and the last has none; each timing is shown with its duration, so a
// refresh of 3600 gives "Refresh = 3600 (1hour)".
std::string SoaText(const ldns_rr* rr) {
  std::string primary, mailbox;
  uint32_t serial, refresh, retry, expire, minimum;
  if (!NameText(rr, 0, primary) || !NameText(rr, 1, mailbox) || !Number32(rr, 2, serial) ||
      !Number32(rr, 3, refresh) || !Number32(rr, 4, retry) || !Number32(rr, 5, expire) || !Number32(rr, 6, minimum))
    return "";
  auto line = [](const char* label, uint32_t n) {
    return std::string(label) + std::to_string(n) + " (" + DnsDurationText(n) + ")";
  };
  return "Primary Domain Server = " + primary + "\r\n" + "ResponsiblePersion mail = " + mailbox + "\r\n" +
         "Serial = " + std::to_string(serial) + "\r\n" + line("Refresh = ", refresh) + "\r\n" +
         line("Retry = ", retry) + "\r\n" + line("Expire = ", expire) + "\r\n" + line("default TTL = ", minimum);
}

// The text of one record; empty for a type the check does not show, or for
// record data that does not have the fields of its type.
std::string RecordText(const ldns_rr* rr) {
  // Scratch output for the name cases, and the accumulator for TXT.
  std::string text;
  switch (ldns_rr_get_type(rr)) {
    case LDNS_RR_TYPE_A: {
      // An A record is shown as its four address bytes in dotted decimal.
      const ldns_rdf* f = Field(rr, 0, LDNS_RDF_TYPE_A);
      if (!f || ldns_rdf_size(f) != 4) return "";
      const uint8_t* d = ldns_rdf_data(f);
      return std::to_string(d[0]) + "." + std::to_string(d[1]) + "." + std::to_string(d[2]) + "." +
             std::to_string(d[3]);
    }
    // These types show only the name in their first field; for MINFO that is the first of its two
    // mailboxes.
    case LDNS_RR_TYPE_NS:
    case LDNS_RR_TYPE_CNAME:
    case LDNS_RR_TYPE_PTR:
    case LDNS_RR_TYPE_MINFO:
      return NameText(rr, 0, text) ? text : "";
    // Field 0 of MX is the preference number, which is skipped; only the exchange name is shown.
    case LDNS_RR_TYPE_MX:
      return NameText(rr, 1, text) ? text : "";
    case LDNS_RR_TYPE_HINFO: {
      std::string cpu, os;
      // The field count is checked first because StringText is given the raw ldns_rr_rdf results;
      // both strings must parse.
      if (ldns_rr_rd_count(rr) < 2 || !StringText(ldns_rr_rdf(rr, 0), cpu) || !StringText(ldns_rr_rdf(rr, 1), os))
        return "";
      return "CPU =" + cpu + "; OS= " + os;
    }
    case LDNS_RR_TYPE_TXT:
      // Each character string that parses is followed by CRLF; one that does not parse is skipped,
      // and the rest still show.
      for (size_t i = 0; i < ldns_rr_rd_count(rr); ++i) {
        std::string s;
        if (StringText(ldns_rr_rdf(rr, i), s)) text += s + "\r\n";
      }
      return text;
    case LDNS_RR_TYPE_SOA:
      return SoaText(rr);
    default:
      return "";
  }
}

// Covers the reply codes 1 to 5; the caller calls it only for a nonzero code, and every other code
// gets the generic message.
std::string ReplyCodeMessage(unsigned rcode) {
  switch (rcode) {
    case 1:
      return "DNS Server Reports Query Format Error";
    case 2:
      return "DNS Server Reports Query Server Error";
    case 3:
      return "DNS Server Reports Query Name Error";
    case 4:
      return "DNS Server Reports Query Not Implemented Error";
    case 5:
      return "DNS Server Reports Query Refused Error";
    default:
      return "Server Returned Unknown Error";
  }
}

// Big-endian 16-bit read; the caller must make sure two bytes are there.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

std::string DnsDurationText(uint32_t seconds) {
  // 90061 s is 1 day with 3661 s left, which is 1 hour, 1 min and 1 s, giving "1day1hour1min1sec".
  // Hours are taken from the remainder of a day, and minutes from the remainder of an hour.
  const uint32_t days = seconds / 86400, hours = seconds % 86400 / 3600, mins = seconds % 3600 / 60,
                 secs = seconds % 60;
  std::string s;
  if (days) s += std::to_string(days) + "day";
  if (hours) s += std::to_string(hours) + "hour";
  if (mins) s += std::to_string(mins) + "min";
  if (secs) s += std::to_string(secs) + "sec";
  return s;
}

std::string ReverseLookupName(const std::string& name) {
  // The test is a case-insensitive substring match, so a name holding one of these markers
  // anywhere counts as a reverse name already.
  const std::string upper = UpperAscii(name);
  if (upper.find("IN-ADDR") != std::string::npos || upper.find("IP6.INT") != std::string::npos ||
      upper.find("IP6.ARPA") != std::string::npos)
    return name;
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, name.c_str(), bytes) == 1)
    return std::to_string(bytes[3]) + "." + std::to_string(bytes[2]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[0]) + ".in-addr.arpa";
  // ip6.int was retired in 2006 and no server answers under it any more.
  if (name.find(':') != std::string::npos && ::inet_pton(AF_INET6, name.c_str(), bytes) == 1) {
    // Bytes go from last to first, each giving its low nibble and then its high one, 32 labels in
    // all; byte 0x2a gives "a.2.", so "::1" starts "1.0.0.0." followed by zeros.
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 15; i >= 0; --i) {
      s += hex[bytes[i] & 0x0F];
      s += '.';
      s += hex[bytes[i] >> 4];
      s += '.';
    }
    return s + "ip6.arpa";
  }
  // A host name, or text that is no address, is asked for unchanged.
  return name;
}

std::string BuildDnsQuery(const std::string& name, uint16_t type, uint16_t id) {
  // A name with an embedded NUL is refused before ldns sees it, because c_str would end the name
  // at that byte.
  ldns_rdf* dname = name.find('\0') == std::string::npos ? ldns_dname_new_frm_str(name.c_str()) : nullptr;
  if (!dname) throw std::runtime_error("Invalid domain name \"" + name + "\"");
  std::unique_ptr<ldns_pkt, PktFree> pkt(
      ldns_pkt_query_new(dname, static_cast<ldns_rr_type>(type), LDNS_RR_CLASS_IN, LDNS_RD));
  if (!pkt) throw std::runtime_error("Cannot build the DNS question for \"" + name + "\"");
  // The caller's id goes into the header so that DnsAnswerText can match the reply to this
  // question.
  ldns_pkt_set_id(pkt.get(), id);
  uint8_t* wire = nullptr;
  size_t size = 0;
  // The serialised buffer is copied into the returned string and then released with std::free.
  if (ldns_pkt2wire(&wire, pkt.get(), &size) != LDNS_STATUS_OK || !wire)
    throw std::runtime_error("Cannot build the DNS question for \"" + name + "\"");
  std::string out(reinterpret_cast<const char*>(wire), size);
  std::free(wire);
  return out;
}

std::string DnsAnswerText(const uint8_t* data, size_t len, uint16_t questionId) {
  // LDNS_HEADER_SIZE is the fixed 12-byte header. The id is compared as the first two bytes,
  // big-endian, and the reply code is the low nibble of byte 3.
  if (len < LDNS_HEADER_SIZE)
    throw std::runtime_error("Incomplete DNS reply: " + std::to_string(len) + " bytes, shorter than its header");
  if (Get16(data) != questionId) throw std::runtime_error("Invalid Header Id " + std::to_string(questionId));
  const unsigned rcode = data[3] & 0x0F;
  if (rcode != 0) throw std::runtime_error(ReplyCodeMessage(rcode));

  // Header counts at offsets 4, 6, 8 and 10: questions, then answer, authority and additional
  // records.
  const unsigned questions = Get16(data + 4);
  const unsigned counts[] = {Get16(data + 6), Get16(data + 8), Get16(data + 10)};
  const ldns_pkt_section sections[] = {LDNS_SECTION_ANSWER, LDNS_SECTION_AUTHORITY, LDNS_SECTION_ADDITIONAL};
  // One offset runs through every section; ldns_wire2rr moves it past each entry, so the sections
  // must be read in wire order.
  size_t pos = LDNS_HEADER_SIZE;
  std::string text;
  // Each record read consumes bytes, so the counts cannot make this loop
  // outlast the reply; the first record that does not parse ends the reading.
  for (unsigned i = 0; i < questions; ++i) {
    ldns_rr* rr = nullptr;
    // Questions are parsed only to skip them; a question that does not parse ends the reading with
    // empty text and no error.
    if (ldns_wire2rr(&rr, data, len, &pos, LDNS_SECTION_QUESTION) != LDNS_STATUS_OK) return text;
    ldns_rr_free(rr);
  }
  for (int s = 0; s < 3; ++s) {
    for (unsigned i = 0; i < counts[s]; ++i) {
      ldns_rr* raw = nullptr;
      if (ldns_wire2rr(&raw, data, len, &pos, sections[s]) != LDNS_STATUS_OK) return text;
      RrPtr rr(raw);
      // Records of types that RecordText does not show, such as OPT in the additional section, add
      // nothing.
      text += RecordText(rr.get());
    }
  }
  return text;
}
