#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "UnitBaseMonitorItem.h"

// The record types the check can ask for, as their codes on the wire.
enum class TDnsQueryType : uint16_t {
  A = 1,
  NS = 2,
  CNAME = 5,
  SOA = 6,
  PTR = 12,
  HINFO = 13,
  MINFO = 14,
  MX = 15,
  TXT = 16,
};

// The item file keeps the type as its position in the editor's list:
// A, NS, MX, CNAME, SOA, PTR, HINFO, MINFO, TXT. An index outside that list
// names no type; it is read as A, the default, so such an item still checks
// something sensible and is saved back as 0.
TDnsQueryType DnsQueryTypeFromIndex(int32_t index);
int32_t DnsQueryTypeIndex(TDnsQueryType type);

// Asks one server, over UDP port 53, for the records of one type.
class TDnsResolver {
 public:
  // A negative waiting time counts as 0.
  TDnsResolver(std::string server, TDnsQueryType type, int64_t waitMs);

  // The answer text of the reply (see DnsAnswerText); empty when no reply
  // came within the waiting time. Throws std::runtime_error for a server
  // that cannot be reached and for a reply that reports an error.
  std::string Resolve(const std::string& name);

  const std::string& Server() const { return server_; }
  TDnsQueryType QueryType() const { return type_; }
  int64_t WaitMs() const { return waitMs_; }

 private:
  std::string server_;
  TDnsQueryType type_;
  int64_t waitMs_;
};

// Checks that the DNS server Host gives, for dns_DomainName and
// dns_QueryType, an answer whose text contains dns_Keyword. Queries go over
// UDP straight to the server, so the proxy setting has no effect on them.
class TDnsMonitorItem : public TbaseMonitorItem {
 public:
  TDnsMonitorItem();

  void DoCheck() override;
  void CreateClient() override;
  void FreeClient() override;
  void WriteSettings(TMemIniFile& store) override;
  void LoadFromIni(TMemIniFile& store) override;

  std::string dns_DomainName;
  TDnsQueryType dns_QueryType = TDnsQueryType::A;
  std::string dns_Keyword;
  int32_t dns_ReceiveTimeout = 5;  // seconds
  std::unique_ptr<TDnsResolver> Resolver;
};
