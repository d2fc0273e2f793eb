#include "UnitPingMonitorItem.h"

#include <stdexcept>

#include "IcmpPacket.h"

TPingMonitorItem::TPingMonitorItem() { ServiceType = 5; }

void TPingMonitorItem::CreateClient() {
  Client = std::make_unique<TIcmpClient>(Host, int64_t{ping_ReceiveTimeout} * 1000);
}

void TPingMonitorItem::FreeClient() { Client.reset(); }

void TPingMonitorItem::DoCheck() {
  try {
    if (!Client) throw std::logic_error("PING Failed: no ICMP client");
    const std::optional<TPingReply> reply = Client->Ping();
    Current.Status = StatusOK;
    if (!reply || reply->ByteCount == 0) throw std::runtime_error("PING Failed");
    Current.Description =
        FormatPingDescription(reply->ByteCount, reply->Source, reply->Sequence, reply->Ttl, reply->RoundTripMs);
  } catch (const std::exception& e) {
    Current.Status = StatusError;
    Current.Description = e.what();
  } catch (...) {
    Current.Status = StatusError;
    Current.Description = "PING Failed";
  }
}

void TPingMonitorItem::SaveToIni(TMemIniFile& store) {
  TbaseMonitorItem::SaveToIni(store);
  store.WriteInteger(Name, "ping_ReceiveTimeout", ping_ReceiveTimeout);
  store.UpdateFile();
}

void TPingMonitorItem::LoadFromIni(TMemIniFile& store) {
  TbaseMonitorItem::LoadFromIni(store);
  ping_ReceiveTimeout = store.ReadInteger(Name, "ping_ReceiveTimeout", 5);
}
