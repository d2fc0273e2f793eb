#include <gtest/gtest.h>
#include <ldns/ldns.h>

#include <random>
#include <stdexcept>
#include <string>

#include "DnsTestServer.h"
#include "DnsText.h"

namespace {

std::string Text(const std::string& reply, uint16_t id) {
  return DnsAnswerText(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), id);
}

std::string ErrorOf(const std::string& reply, uint16_t id) {
  try {
    Text(reply, id);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

const char* const kSoaLines =
    "Primary Domain Server = ns1.zone.test\r\n"
    "ResponsiblePersion mail = hostmaster.zone.test\r\n"
    "Serial = 2024010101\r\n"
    "Refresh = 10800 (3hour)\r\n"
    "Retry = 3661 (1hour1min1sec)\r\n"
    "Expire = 604800 (7day)\r\n"
    "default TTL = 0 ()";

DnsReplyContent EveryType() {
  DnsReplyContent content;
  content.Answer = {
      "zone.test. IN A 192.0.2.10",
      "zone.test. IN NS ns1.zone.test.",
      "zone.test. IN CNAME www.zone.test.",
      "zone.test. IN PTR ptr.zone.test.",
      "zone.test. IN MX 10 mail.zone.test.",
      "zone.test. IN MINFO admin.zone.test. errors.zone.test.",
      "zone.test. IN HINFO \"x86\" \"Linux\"",
      "zone.test. IN TXT \"first string\" \"second\"",
      "zone.test. IN SOA ns1.zone.test. hostmaster.zone.test. 2024010101 10800 3661 604800 0",
  };
  content.Authority = {"zone.test. IN NS ns2.zone.test."};
  content.Additional = {"ns1.zone.test. IN AAAA 2001:db8::1", "ns1.zone.test. IN A 192.0.2.53"};
  return content;
}

const std::string kEveryTypeText = std::string("192.0.2.10") + "ns1.zone.test" + "www.zone.test" + "ptr.zone.test" +
                                   "mail.zone.test" + "admin.zone.test" + "CPU =x86; OS= Linux" +
                                   "first string\r\nsecond\r\n" + kSoaLines + "ns2.zone.test" + "192.0.2.53";

TEST(DnsText, DurationText) {
  struct Case {
    uint32_t seconds;
    const char* text;
  } cases[] = {
      {86400, "1day"},  {7200, "2hour"},        {3661, "1hour1min1sec"}, {0, ""},
      {59, "59sec"},    {90061, "1day1hour1min1sec"}, {4294967295u, "49710day6hour28min15sec"},
  };
  for (const auto& c : cases) EXPECT_EQ(DnsDurationText(c.seconds), c.text) << c.seconds;
}

TEST(DnsText, ReverseNames) {
  struct Case {
    const char* name;
    const char* reverse;
  } cases[] = {
      {"192.0.2.7", "7.2.0.192.in-addr.arpa"},
      {"7.2.0.192.in-addr.arpa", "7.2.0.192.in-addr.arpa"},
      {"7.2.0.192.IN-ADDR.ARPA", "7.2.0.192.IN-ADDR.ARPA"},
      {"2001:db8::567:89ab",
       "b.a.9.8.7.6.5.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"},
      {"1.0.ip6.arpa", "1.0.ip6.arpa"},
      {"host.zone.test", "host.zone.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReverseLookupName(c.name), c.reverse) << c.name;
}

TEST(DnsText, QuestionCarriesIdRecursionTypeAndClass) {
  const std::string q = BuildDnsQuery("www.zone.test", 15, 0xBEEF);
  ldns_pkt* pkt = nullptr;
  ASSERT_EQ(ldns_wire2pkt(&pkt, reinterpret_cast<const uint8_t*>(q.data()), q.size()), LDNS_STATUS_OK);
  EXPECT_EQ(ldns_pkt_id(pkt), 0xBEEF);
  EXPECT_TRUE(ldns_pkt_rd(pkt));
  EXPECT_FALSE(ldns_pkt_qr(pkt));
  ASSERT_EQ(ldns_pkt_qdcount(pkt), 1);
  EXPECT_EQ(ldns_pkt_ancount(pkt) + ldns_pkt_nscount(pkt) + ldns_pkt_arcount(pkt), 0);
  const ldns_rr* question = ldns_rr_list_rr(ldns_pkt_question(pkt), 0);
  EXPECT_EQ(ldns_rr_get_type(question), LDNS_RR_TYPE_MX);
  EXPECT_EQ(ldns_rr_get_class(question), LDNS_RR_CLASS_IN);
  char* owner = ldns_rdf2str(ldns_rr_owner(question));
  EXPECT_STREQ(owner, "www.zone.test.");
  free(owner);
  ldns_pkt_free(pkt);

  EXPECT_THROW(BuildDnsQuery(std::string(64, 'a') + ".test", 1, 1), std::runtime_error);
}

TEST(DnsText, EveryRecordOfAllThreeSectionsInOrder) {
  const std::string query = BuildDnsQuery("zone.test", 1, 77);
  EXPECT_EQ(Text(BuildDnsReply(query, EveryType()), 77), kEveryTypeText);

  DnsReplyContent empty;
  EXPECT_EQ(Text(BuildDnsReply(query, empty), 77), "");
}

TEST(DnsText, HeaderFailuresGiveTheirMessages) {
  const std::string query = BuildDnsQuery("zone.test", 1, 4660);
  const std::string good = BuildDnsReply(query, EveryType());
  struct Case {
    std::string reply;
    uint16_t id;
    std::string message;
  } cases[] = {
      {good.substr(0, 5), 4660, "Incomplete DNS reply: 5 bytes, shorter than its header"},
      {"", 4660, "Incomplete DNS reply: 0 bytes, shorter than its header"},
      {good, 4661, "Invalid Header Id 4661"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.reply, c.id), c.message);

  const char* const rcodeMessages[] = {
      nullptr,
      "DNS Server Reports Query Format Error",
      "DNS Server Reports Query Server Error",
      "DNS Server Reports Query Name Error",
      "DNS Server Reports Query Not Implemented Error",
      "DNS Server Reports Query Refused Error",
      "Server Returned Unknown Error",
  };
  for (uint8_t rcode = 1; rcode <= 6; ++rcode) {
    DnsReplyContent content;
    content.Rcode = rcode;
    EXPECT_EQ(ErrorOf(BuildDnsReply(query, content), 4660), rcodeMessages[rcode]);
  }
}

// A reply cut anywhere is read up to its last whole record; mangled replies
// give some text and never more than the bytes can hold.
TEST(DnsText, CutAndMangledRepliesAreReadAsFarAsTheyGo) {
  const std::string query = BuildDnsQuery("zone.test", 1, 9);
  const std::string good = BuildDnsReply(query, EveryType());
  for (size_t n = 12; n < good.size(); ++n) {
    const std::string text = Text(good.substr(0, n), 9);
    EXPECT_EQ(kEveryTypeText.compare(0, text.size(), text), 0) << "cut at " << n;
    EXPECT_LT(text.size(), kEveryTypeText.size()) << "cut at " << n;
  }

  // A name that points at itself.
  const std::string loop("\x00\x09\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00\xC0\x0C\x00\x01\x00\x01", 18);
  EXPECT_EQ(Text(loop, 9), "");

  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string mangled = good;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) mangled[4 + random() % (mangled.size() - 4)] = static_cast<char>(random());
    mangled[3] = static_cast<char>(mangled[3] & 0xF0);
    const std::string text = Text(mangled, 9);
    EXPECT_LT(text.size(), 64u * mangled.size());
  }
}

}  // namespace
