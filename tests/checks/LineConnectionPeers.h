#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

class TServerMonitorItem;
// Points a server check at 127.0.0.1:port with the login given.
void ConfigureServerItem(TServerMonitorItem& item, int port, bool login, const std::string& user,
                         const std::string& password);

class ScriptedServer;
// A scripted server that sends greeting, then answers each command by its
// first word from answers (unknownAnswer for the rest; an empty answer
// closes the connection) and records every line it was sent.
class AnsweringServer {
 public:
  AnsweringServer(std::string greeting, std::map<std::string, std::string> answers, std::string unknownAnswer);
  ~AnsweringServer();
  int Port() const;
  // The lines seen, once the client has closed.
  std::vector<std::string> Seen();

 private:
  std::mutex lock_;
  std::vector<std::string> seen_;
  std::unique_ptr<ScriptedServer> server_;
};
