#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PeerProcess.h"

// The DNS check always asks port 53, so its test servers listen on port 53
// of an address of their own in 127.0.0.0/8 (the whole block is local),
// which keeps parallel test processes apart.
std::string FreeDnsLoopbackAddress();

// Records in zone-file form ("www.zone.test. 60 IN A 192.0.2.10"), per section.
struct DnsReplyContent {
  uint8_t Rcode = 0;
  bool Truncated = false;
  std::vector<std::string> Answer, Authority, Additional;
};

// A reply to the question in query (same id and question) built with ldns.
std::string BuildDnsReply(const std::string& query, const DnsReplyContent& content);
// The id of a DNS message (0 when shorter than 2 bytes).
uint16_t DnsMessageId(const std::string& message);

// A UDP DNS server on address:53 that hands every datagram to the script and
// sends back what it returns (nothing: stay silent).
class ScriptedDnsServer {
 public:
  using Script = std::function<std::vector<std::string>(const std::string& query)>;
  ScriptedDnsServer(const std::string& address, Script script);
  ~ScriptedDnsServer();
  ScriptedDnsServer(const ScriptedDnsServer&) = delete;
  ScriptedDnsServer& operator=(const ScriptedDnsServer&) = delete;

  const std::string& Address() const { return address_; }
  std::vector<std::string> Queries();

 private:
  void Loop();

  std::string address_;
  Script script_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> queries_;
  std::thread thread_;
};

// dnsmasq answering on address:53 with the extra arguments (records, zones);
// it forwards nothing. Ready is false when it could not start or does not answer.
struct DnsmasqPeer {
  PeerProcess Process;
  bool Ready = false;
};
DnsmasqPeer StartDnsmasq(const std::string& address, const std::vector<std::string>& args);
