/*
 * Runs the SMTP dialogue through shared helpers; the EHLO reply is handed to the login step.
 */
#include "UnitSMTPMonitorItem.h"

TSMTPMonitorItem::TSMTPMonitorItem() : TServerMonitorItem(3, "smtp_", 25, "SMTP Service alive") {}

void TSMTPMonitorItem::OpenSession(TServerClient& client) {
  TLineReply ehlo = SmtpGreet(client.Connection);
  if (client.Login) SmtpAuthLogin(client.Connection, ehlo, client.Username, client.Password);
}

void TSMTPMonitorItem::CloseSession(TServerClient& client) { SmtpQuit(client.Connection); }
