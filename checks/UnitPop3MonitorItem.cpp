#include "UnitPop3MonitorItem.h"

TPop3MonitorItem::TPop3MonitorItem() : TServerMonitorItem(4, "pop3_", 110, "POP3 Service alive") {}

void TPop3MonitorItem::OpenSession(TServerClient& client) {
  TLineConnection& c = client.Connection;
  TLineReply greeting = c.ReadPop3Reply();
  if (!greeting.Ok) throw EReplyError(greeting);
  // Any answer to CAPA will do; "+OK" comes with a list that ends with ".".
  c.WriteLine("CAPA");
  c.ReadPop3Reply(true);
  if (!client.Login) return;
  c.Pop3Command("USER " + client.Username);
  c.Pop3Command("PASS " + client.Password);
}

void TPop3MonitorItem::CloseSession(TServerClient& client) {
  client.Connection.Pop3Command("QUIT");
  client.Connection.Close();
}
