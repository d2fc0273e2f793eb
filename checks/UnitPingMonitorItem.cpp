/*
 * Checks a host with one ICMP echo request through a TIcmpClient built by CreateClient; DoCheck
 * turns its reply into the description.
 */
#include "UnitPingMonitorItem.h"

#include <stdexcept>

#include "IcmpPacket.h"

TPingMonitorItem::TPingMonitorItem() { ServiceType = 5; }

void TPingMonitorItem::CreateClient() {
  // Converts seconds to milliseconds in 64 bits, e.g. 5 gives 5000.
  Client = std::make_unique<TIcmpClient>(Host, int64_t{ping_ReceiveTimeout} * 1000);
}

void TPingMonitorItem::FreeClient() { Client.reset(); }

void TPingMonitorItem::DoCheck() {
  RecordCheck([this] {
    if (!Client) throw std::logic_error("PING Failed: no ICMP client");
    const std::optional<TPingReply> reply = Client->Ping();
    // A missing reply and a reply of zero bytes both count as failure.
    if (!reply || reply->ByteCount == 0) throw std::runtime_error("PING Failed");
    return FormatPingDescription(reply->ByteCount, reply->Source, reply->Sequence, reply->Ttl, reply->RoundTripMs);
  }, "PING Failed");
}

void TPingMonitorItem::WriteSettings(TMemIniFile& store) {
  TbaseMonitorItem::WriteSettings(store);
  store.WriteInteger(Name, "ping_ReceiveTimeout", ping_ReceiveTimeout);
}

void TPingMonitorItem::LoadFromIni(TMemIniFile& store) {
  TbaseMonitorItem::LoadFromIni(store);
  ping_ReceiveTimeout = store.ReadInteger(Name, "ping_ReceiveTimeout", 5);
}
