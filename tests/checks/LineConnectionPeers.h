#pragma once

#include <string>

#include "PeerProcess.h"

// Real servers the line-protocol tests start on 127.0.0.1, each in its own
// folder under root. Port is 0 when the server did not come up.
struct LinePeer {
  PeerProcess Process;
  int Port = 0;
};

struct SmtpPeerOptions {
  std::string User, Password;   // AUTH LOGIN offered when User is set
  std::string CertFile, KeyFile;  // with these: STARTTLS, or TLS from the start
  bool ImplicitTls = false;
};

// aiosmtpd.
LinePeer StartSmtpPeer(const std::string& root, const SmtpPeerOptions& options);
// pyftpdlib with one user.
LinePeer StartFtpPeer(const std::string& root, const std::string& user, const std::string& password);
// dovecot's POP3 server with one user.
LinePeer StartPop3Peer(const std::string& root, const std::string& user, const std::string& password);
// microsocks (SOCKS 5), requiring user name and password when user is set.
LinePeer StartSocks5Peer(const std::string& user = "", const std::string& password = "");

class TbaseMonitorItem;
// One check cycle as the worker runs it: CreateClient, ApplyProxy (through a
// proxy only), DoCheck, FreeClient, ReleaseProxy.
void RunOneCheck(TbaseMonitorItem& item);
