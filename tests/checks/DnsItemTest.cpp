/*
 * Checks the DNS monitor item against two kinds of server on loopback addresses. A dnsmasq
 * authoritative zone covers the answer text of each supported query type and keyword matching. A
 * scripted server, whose replies a callback builds, covers the question sent and replies that are
 * malformed, mismatched, truncated, refused, missing or unreachable. RunCheck fills one item and
 * runs a single check cycle, and Hex and Wire build raw record data for dnsmasq. Further tests
 * cover the optional trace on stderr, that proxy options leave the query unchanged, and how the
 * query type is saved as an index in the item store.
 */
#include <gtest/gtest.h>
#include <ldns/ldns.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "CheckTestKit.h"
#include "DnsTestServer.h"
#include "TempDataFolder.h"
#include "UnitDnsMonitorItem.h"

namespace {

// timeoutSeconds becomes dns_ReceiveTimeout; the silent-server test shows a value of 2 bounds the
// cycle at about 2 s.
CheckResult RunCheck(const std::string& server, TDnsQueryType type, const std::string& name,
                     const std::string& keyword, int timeoutSeconds = 5) {
  TDnsMonitorItem item;
  item.Host = server;
  item.dns_QueryType = type;
  item.dns_DomainName = name;
  item.dns_Keyword = keyword;
  item.dns_ReceiveTimeout = timeoutSeconds;
  return RunCheckResult(item);
}

// Two lowercase hex digits per byte, high nibble first, e.g. byte 0x3a gives "3a". Reading through
// unsigned char keeps bytes above 0x7f from giving negative indexes.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Builds the DNS wire form of each name: every label is preceded by its length byte, and the name
// ends with a zero byte. For example, "zone.test" becomes 4 zone 4 test 0, and names are
// concatenated in the order given.
std::string Wire(std::initializer_list<std::string> labelsPerName) {
  std::string s;
  for (const auto& name : labelsPerName) {
    size_t start = 0;
    while (start < name.size()) {
      size_t dot = name.find('.', start);
      if (dot == std::string::npos) dot = name.size();
      s += static_cast<char>(dot - start);
      s += name.substr(start, dot - start);
      start = dot + 1;
    }
    s += '\0';
  }
  return s;
}

class DnsmasqZone : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each fixture gets a free loopback address for dnsmasq to serve on.
    address_ = FreeDnsLoopbackAddress();
    // The explicit length keeps the whole literal, byte for byte, as record data.
    const std::string hinfo = std::string("\x03x86\x05Linux", 10);
    // The zone holds a record for each query type the tests ask for. The last two entries pass raw
    // record data in hex through --dns-rr.
    peer_ = StartDnsmasq(address_, {
                                       "--auth-server=ns1.zone.test," + address_,
                                       "--auth-zone=zone.test",
                                       "--auth-soa=2024010101,hostmaster.zone.test,10800,3600,604800",
                                       "--auth-ttl=86400",
                                       "--host-record=www.zone.test,192.0.2.10",
                                       "--mx-host=zone.test,mail.zone.test,10",
                                       "--cname=alias.zone.test,www.zone.test",
                                       "--ptr-record=7.2.0.192.in-addr.arpa,ptr.zone.test",
                                       "--txt-record=zone.test,first string,second",
                                       "--dns-rr=zone.test,13," + Hex(hinfo),
                                       "--dns-rr=zone.test,14," + Hex(Wire({"admin.zone.test", "errors.zone.test"})),
                                   });
    // GTEST_SKIP in SetUp skips the test body when dnsmasq did not come up.
    if (!peer_.Ready) GTEST_SKIP() << "dnsmasq did not start on " << address_;
  }

  std::string address_;
  DnsmasqPeer peer_;
};

TEST_F(DnsmasqZone, AnswerTextOfEveryType) {
  struct Case {
    TDnsQueryType type;
    const char* name;
    std::string text;
  } cases[] = {
      {TDnsQueryType::A, "www.zone.test", "192.0.2.10"},
      {TDnsQueryType::NS, "zone.test", "ns1.zone.test"},
      {TDnsQueryType::MX, "zone.test", "mail.zone.test"},
      {TDnsQueryType::CNAME, "alias.zone.test", "www.zone.test"},
      // The server adds its name server in the authority section.
      {TDnsQueryType::SOA, "zone.test",
       "Primary Domain Server = ns1.zone.test\r\n"
       "ResponsiblePersion mail = hostmaster.zone.test\r\n"
       "Serial = 2024010101\r\n"
       "Refresh = 10800 (3hour)\r\n"
       "Retry = 3600 (1hour)\r\n"
       "Expire = 604800 (7day)\r\n"
       "default TTL = 86400 (1day)ns1.zone.test"},
      {TDnsQueryType::PTR, "192.0.2.7", "ptr.zone.test"},
      {TDnsQueryType::HINFO, "zone.test", "CPU =x86; OS= Linux"},
      {TDnsQueryType::MINFO, "zone.test", "admin.zone.test"},
      {TDnsQueryType::TXT, "zone.test", "first string\r\nsecond\r\n"},
  };
  // Uses the resolver directly, so the raw answer text is compared rather than a check status. The
  // PTR case passes a plain address, which the resolver turns into its in-addr.arpa name.
  for (const auto& c : cases) {
    TDnsResolver resolver(address_, c.type, 5000);
    EXPECT_EQ(resolver.Resolve(c.name), c.text) << c.name << " type " << static_cast<int>(c.type);
  }
}

TEST_F(DnsmasqZone, KeywordDecidesTheResult) {
  struct Case {
    TDnsQueryType type;
    const char* name;
    const char* keyword;
    uint8_t status;
    const char* description;
  } cases[] = {
      {TDnsQueryType::A, "www.zone.test", "192.0.2.10", StatusOK, "Keyword found"},
      {TDnsQueryType::A, "www.zone.test", "192.0.2.1", StatusOK, "Keyword found"},
      {TDnsQueryType::A, "www.zone.test", "", StatusError, "keyword not found"},
      {TDnsQueryType::MX, "zone.test", "mail.zone.test", StatusOK, "Keyword found"},
      {TDnsQueryType::MX, "zone.test", "10", StatusError, "keyword not found"},
      {TDnsQueryType::SOA, "zone.test", "Refresh = 10800 (3hour)", StatusOK, "Keyword found"},
      {TDnsQueryType::TXT, "zone.test", "FIRST", StatusError, "keyword not found"},
      {TDnsQueryType::A, "nothing.zone.test", "x", StatusError, "DNS Server Reports Query Name Error"},
  };
  for (const auto& c : cases) {
    const CheckResult r = RunCheck(address_, c.type, c.name, c.keyword);
    EXPECT_EQ(r.Info.Status, c.status) << c.name << " / " << c.keyword;
    EXPECT_EQ(r.Info.Description, c.description) << c.name << " / " << c.keyword;
  }
}

TEST(DnsItem, QuestionAndBadRepliesFromAScriptedServer) {
  const std::string address = FreeDnsLoopbackAddress();
  enum class Mode { Good, OtherId, Garbage, Truncated, Refused };
  // The test switches the mode between checks, and the callback reads it at each query.
  std::atomic<Mode> mode{Mode::Good};
  ScriptedDnsServer server(address, [&](const std::string& query) -> std::vector<std::string> {
    DnsReplyContent content;
    // Both addresses go into every reply, whatever the question asked.
    content.Answer = {"www.zone.test. IN A 192.0.2.10", "www.zone.test. IN A 192.0.2.11"};
    std::string reply = BuildDnsReply(query, content);
    switch (mode.load()) {
      case Mode::Good:
        return {reply};
      case Mode::OtherId:
        // Byte 1 is the low byte of the message id, so the reply no longer matches the question.
        reply[1] = static_cast<char>(reply[1] ^ 0x5A);
        return {reply};
      case Mode::Garbage:
        return {std::string("\x01\x02\x03", 3)};
      case Mode::Truncated:
        // Sets the TC flag in the header's third byte and cuts 3 bytes off the end, which leaves
        // the second A record incomplete.
        reply[2] = static_cast<char>(reply[2] | 0x02);
        return {reply.substr(0, reply.size() - 3)};
      case Mode::Refused:
        // Response code 5 is REFUSED.
        content.Rcode = 5;
        return {BuildDnsReply(query, content)};
    }
    return {};
  });

  // A PTR question answered with A records still reports OK, because the keyword appears in the
  // answer text.
  CheckResult r = RunCheck(address, TDnsQueryType::PTR, "192.0.2.7", "192.0.2.10");
  EXPECT_EQ(r.Info.Status, StatusOK) << r.Info.Description;
  // Exactly one query reaches the server per check.
  ASSERT_EQ(server.Queries().size(), 1u);
  const std::string query = server.Queries()[0];
  ldns_pkt* pkt = nullptr;
  // The captured query is parsed with ldns to check recursion desired, the question type, and that
  // the address was reversed into in-addr.arpa form.
  ASSERT_EQ(ldns_wire2pkt(&pkt, reinterpret_cast<const uint8_t*>(query.data()), query.size()), LDNS_STATUS_OK);
  EXPECT_TRUE(ldns_pkt_rd(pkt));
  const ldns_rr* question = ldns_rr_list_rr(ldns_pkt_question(pkt), 0);
  EXPECT_EQ(ldns_rr_get_type(question), LDNS_RR_TYPE_PTR);
  char* owner = ldns_rdf2str(ldns_rr_owner(question));
  EXPECT_STREQ(owner, "7.2.0.192.in-addr.arpa.");
  std::free(owner);
  ldns_pkt_free(pkt);

  mode = Mode::OtherId;
  r = RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.10");
  // The expected description names the id of the question just sent, not the altered id in the
  // reply.
  const uint16_t questionId = DnsMessageId(server.Queries().back());
  EXPECT_EQ(r.Info.Status, StatusError);
  EXPECT_EQ(r.Info.Description, "Invalid Header Id " + std::to_string(questionId));

  mode = Mode::Garbage;
  r = RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.10");
  EXPECT_EQ(r.Info.Status, StatusError);
  // A DNS header is 12 bytes, so a 3-byte reply cannot be parsed.
  EXPECT_EQ(r.Info.Description, "Incomplete DNS reply: 3 bytes, shorter than its header");

  // The second address is cut off; the first still counts.
  mode = Mode::Truncated;
  EXPECT_EQ(RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.10").Info.Status, StatusOK);
  // The cut-off second address does not reach the answer text.
  r = RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.11");
  EXPECT_EQ(r.Info.Description, "keyword not found");

  mode = Mode::Refused;
  r = RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.10");
  EXPECT_EQ(r.Info.Description, "DNS Server Reports Query Refused Error");
}

TEST(DnsItem, SilentServerEndsWithinItsTimeoutAndClosedPortIsReported) {
  const std::string address = FreeDnsLoopbackAddress();
  {
    // This server receives queries and never replies.
    ScriptedDnsServer silent(address, [](const std::string&) { return std::vector<std::string>{}; });
    const CheckResult r = RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.10", 2);
    EXPECT_EQ(r.Info.Status, StatusError);
    // With no reply, the description is the keyword result, not a timeout message.
    EXPECT_EQ(r.Info.Description, "keyword not found");
    // With a receive timeout of 2 s, the cycle lasts 2000 to 2200 ms.
    EXPECT_GE(r.Elapsed, std::chrono::milliseconds(2000));
    EXPECT_LE(r.Elapsed, std::chrono::milliseconds(2200));
  }
  // The server is gone once its scope ends, so the same address now refuses the query.
  const CheckResult r = RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.10", 2);
  EXPECT_EQ(r.Info.Status, StatusError);
  EXPECT_EQ(r.Info.Description, "No DNS server answers at " + address + " port 53: Connection refused");

  // A 64-character label is one more than DNS allows.
  const std::string badName = std::string(64, 'a') + ".test";
  struct Case {
    std::string server, name, description;
  } cases[] = {
      {"", "www.zone.test", "No DNS server given"},
      {address, badName, "Invalid domain name \"" + badName + "\""},
      {badName, "www.zone.test", "Cannot resolve DNS server name \"" + badName + "\": Name or service not known"},
  };
  // Used as the question, badName is an invalid name; used as the server, it fails host name
  // resolution.
  for (const auto& c : cases) {
    const CheckResult bad = RunCheck(c.server, TDnsQueryType::A, c.name, "x", 2);
    EXPECT_EQ(bad.Info.Status, StatusError);
    EXPECT_EQ(bad.Info.Description, c.description);
  }
}

TEST(DnsItem, AnswerTextIsTracedOnlyWhenAskedFor) {
  const std::string address = FreeDnsLoopbackAddress();
  ScriptedDnsServer server(address, [](const std::string& query) {
    DnsReplyContent content;
    content.Answer = {"www.zone.test. IN A 192.0.2.10"};
    return std::vector<std::string>{BuildDnsReply(query, content)};
  });
  ::unsetenv("HALVORIX_DNS_TRACE");
  // The variable is cleared first, so a value set outside the test does not turn tracing on.
  testing::internal::CaptureStderr();
  RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.10");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ::setenv("HALVORIX_DNS_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  RunCheck(address, TDnsQueryType::A, "www.zone.test", "192.0.2.10");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a: 192.0.2.10\n");
  ::unsetenv("HALVORIX_DNS_TRACE");
}

TEST(DnsItem, ProxySettingDoesNotChangeTheQuery) {
  TempDataFolder folder;
  // The proxy options point at a port picked by FreeTcpPort, so a query sent through the proxy
  // would not reach the DNS server.
  OptionStore().WriteInteger("Proxy", "ProxyType", 3);
  OptionStore().WriteString("Proxy", "ProxyServer", "127.0.0.1");
  OptionStore().WriteInteger("Proxy", "ProxyPort", FreeTcpPort());
  const std::string address = FreeDnsLoopbackAddress();
  ScriptedDnsServer server(address, [](const std::string& query) {
    DnsReplyContent content;
    content.Answer = {"www.zone.test. IN A 192.0.2.10"};
    return std::vector<std::string>{BuildDnsReply(query, content)};
  });
  TDnsMonitorItem item;
  item.Host = address;
  item.ThroughProxy = true;
  item.dns_DomainName = "www.zone.test";
  item.dns_Keyword = "192.0.2.10";
  RunCheck(item);
  EXPECT_EQ(item.Current.Status, StatusOK) << item.Current.Description;
  // The query reached the server directly, once.
  EXPECT_EQ(server.Queries().size(), 1u);
}

TEST(DnsItem, QueryTypeIsStoredAsItsListPosition) {
  TempDataFolder folder;
  TDnsMonitorItem item;
  item.Name = "d";
  item.Host = "127.0.0.1";
  item.dns_DomainName = "zone.test";
  item.dns_QueryType = TDnsQueryType::TXT;
  item.dns_Keyword = "first";
  item.dns_ReceiveTimeout = 9;
  item.SaveToIni(ItemStore());
  // TXT is saved as its position 8 in the list below, and the DNS item type as ServiceType 6.
  EXPECT_EQ(ItemStore().ReadInteger("d", "dns_QueryType", -1), 8);
  EXPECT_EQ(ItemStore().ReadInteger("d", "ServiceType", -1), 6);

  // Reopening makes the load read from the file, not from memory.
  OpenStores();
  TDnsMonitorItem loaded;
  loaded.Name = "d";
  loaded.LoadFromIni(ItemStore());
  EXPECT_EQ(loaded.dns_QueryType, TDnsQueryType::TXT);
  EXPECT_EQ(loaded.dns_DomainName, "zone.test");
  EXPECT_EQ(loaded.dns_Keyword, "first");
  EXPECT_EQ(loaded.dns_ReceiveTimeout, 9);

  const TDnsQueryType byIndex[] = {TDnsQueryType::A,     TDnsQueryType::NS,  TDnsQueryType::MX,
                                   TDnsQueryType::CNAME, TDnsQueryType::SOA, TDnsQueryType::PTR,
                                   TDnsQueryType::HINFO, TDnsQueryType::MINFO, TDnsQueryType::TXT};
  // Position and type map both ways for all nine types.
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(DnsQueryTypeFromIndex(i), byIndex[i]);
    EXPECT_EQ(DnsQueryTypeIndex(byIndex[i]), i);
  }

  // An index without a type reads as A and is saved back as 0.
  for (int32_t stored : {9, 42, -1}) {
    ItemStore().WriteInteger("d", "dns_QueryType", stored);
    loaded.LoadFromIni(ItemStore());
    EXPECT_EQ(loaded.dns_QueryType, TDnsQueryType::A) << stored;
  }
  // Saving writes back the A that was read above, as 0.
  loaded.SaveToIni(ItemStore());
  EXPECT_EQ(ItemStore().ReadInteger("d", "dns_QueryType", -1), 0);

  // With the section gone, every field takes its default: A, a timeout of 5 and an empty keyword.
  ItemStore().EraseSection("d");
  loaded.LoadFromIni(ItemStore());
  EXPECT_EQ(loaded.dns_QueryType, TDnsQueryType::A);
  EXPECT_EQ(loaded.dns_ReceiveTimeout, 5);
  EXPECT_EQ(loaded.dns_Keyword, "");
}

}  // namespace
