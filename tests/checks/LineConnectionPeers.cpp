#include "LineConnectionPeers.h"

#include <thread>

#include "ScriptedServer.h"
#include "UnitServerMonitorItem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "UnitBaseMonitorItem.h"

namespace {

// Debian's interpreter, which has the packaged server modules.
std::string Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Waits up to 20 seconds; on timeout Port stays 0 while the process is still kept in the result,
// so callers must check Port.
LinePeer Start(std::vector<std::string> argv, int port, const std::string& logFile = "") {
  LinePeer peer;
  peer.Process = PeerProcess(argv, {}, logFile);
  if (peer.Process.WaitForPort(port, std::chrono::seconds(20))) peer.Port = port;
  return peer;
}

// Takes six arguments in order; Python treats empty strings as false, so an empty user offers no
// login and an empty cert gives no TLS. With implicit set to 1 the listener itself speaks TLS;
// otherwise the context goes to SMTP for STARTTLS.
const char* kSmtpScript = R"PY(
import asyncio, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

port, user, password, cert, key, implicit = sys.argv[1:7]

def authenticator(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == user.encode() and data.password == password.encode()
    return AuthResult(success=ok, handled=False)

class Handler:
    async def handle_DATA(self, server, session, envelope):
        return '250 OK'

context = None
if cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

# Without a user the server offers no AUTH on a plain connection.
kwargs = dict(auth_require_tls=not user, hostname='halvorix-test')
if user:
    kwargs['authenticator'] = authenticator
if context is not None and implicit != '1':
    kwargs['tls_context'] = context

async def main():
    server = await asyncio.get_running_loop().create_server(
        lambda: SMTP(Handler(), **kwargs), '127.0.0.1', int(port),
        ssl=context if implicit == '1' else None)
    await server.serve_forever()

asyncio.run(main())
)PY";

// The user gets the read and list rights 'elr' on home, and auth_failed_timeout = 0 answers a
// failed login at once.
const char* kFtpScript = R"PY(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

port, user, password, home = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm='elr')
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0
FTPServer(('127.0.0.1', int(port)), FTPHandler).serve_forever()
)PY";

}  // namespace

LinePeer StartSmtpPeer(const std::string& root, const SmtpPeerOptions& options) {
  int port = FreeTcpPort();
  // ImplicitTls is passed as "1" or "0", the values the script compares against.
  return Start({Python(), "-c", kSmtpScript, std::to_string(port), options.User, options.Password, options.CertFile,
                options.KeyFile, options.ImplicitTls ? "1" : "0"},
               port, root + "/smtp.log");
}

LinePeer StartFtpPeer(const std::string& root, const std::string& user, const std::string& password) {
  std::string home = root + "/ftp-home";
  std::filesystem::create_directories(home);
  int port = FreeTcpPort();
  return Start({Python(), "-c", kFtpScript, std::to_string(port), user, password, home}, port, root + "/ftp.log");
}

LinePeer StartPop3Peer(const std::string& root, const std::string& user, const std::string& password) {
  std::string dir = root + "/pop3";
  for (const char* sub : {"run", "mail", "home"}) std::filesystem::create_directories(dir + "/" + sub);
  // Dovecot refuses to serve mail as root, so root hands the mail folders to nobody.
  bool asRoot = ::getuid() == 0;
  std::string uid = asRoot ? "65534" : std::to_string(::getuid());
  std::string gid = asRoot ? "65534" : std::to_string(::getgid());
  // The POP3 folders are opened to everyone and root to traversal, so the mail user, who may
  // differ from the test's user, can reach and write them.
  for (const char* path : {"", "/mail", "/home"}) ::chmod((dir + path).c_str(), 0777);
  ::chmod(root.c_str(), 0755);
  // One passwd-file line, user:{PLAIN}password, matching the scheme=PLAIN passdb in the config.
  std::ofstream(dir + "/passwd") << user << ":{PLAIN}" << password << "\n";
  int port = FreeTcpPort();
  std::ofstream config(dir + "/dovecot.conf");
  // auth_failure_delay = 0 keeps failed logins fast, and the empty chroot settings keep the login
  // services out of a chroot.
  config << "protocols = pop3\nlisten = 127.0.0.1\nssl = no\ndisable_plaintext_auth = no\n"
         << "auth_mechanisms = plain\nauth_failure_delay = 0\n"
         << "base_dir = " << dir << "/run\nstate_dir = " << dir << "/run\nlog_path = " << dir << "/dovecot.log\n"
         << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << dir << "/passwd\n}\n"
         << "userdb {\n  driver = static\n  args = uid=" << uid << " gid=" << gid << " home=" << dir
         << "/home/%u\n}\n"
         << "mail_location = maildir:" << dir << "/mail/%u\n"
         << "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = " << port << "\n  }\n}\n"
         << "service imap-login {\n  chroot =\n}\nservice anvil {\n  chroot =\n}\n";
  // Only without root are the internal and login users set, to $USER, or nobody when USER is
  // unset.
  if (!asRoot) {
    const char* name = ::getenv("USER");
    config << "default_internal_user = " << (name ? name : "nobody") << "\ndefault_login_user = "
           << (name ? name : "nobody") << "\n";
  }
  config.close();
  return Start({FindProgram("dovecot"), "-F", "-c", dir + "/dovecot.conf"}, port);
}

LinePeer StartSocks5Peer(const std::string& user, const std::string& password) {
  int port = FreeTcpPort();
  std::vector<std::string> argv{FindProgram("microsocks"), "-i", "127.0.0.1", "-p", std::to_string(port)};
  // The password is passed only together with a non-empty user.
  if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", password});
  return Start(argv, port);
}

void ConfigureServerItem(TServerMonitorItem& item, int port, bool login, const std::string& user,
                         const std::string& password) {
  item.Name = "server check";
  item.Host = "127.0.0.1";
  item.Port = port;
  item.Login = login;
  item.LoginUsername = user;
  item.LoginPassword = password;
}

AnsweringServer::AnsweringServer(std::string greeting, std::map<std::string, std::string> answers,
                                 std::string unknownAnswer) {
  server_ = std::make_unique<ScriptedServer>(
      [this, greeting, answers, unknownAnswer](ScriptedConnection& connection) {
        connection.Send(greeting);
        std::string line;
        while (connection.ReadLine(line, std::chrono::seconds(3))) {
          {
            std::lock_guard<std::mutex> guard(lock_);
            seen_.push_back(line);
          }
          // The command word is the text before the first space, or the whole line when it has
          // none; e.g. "USER bob" looks up "USER".
          auto answer = answers.find(line.substr(0, line.find(' ')));
          // The line is recorded before this, so a command that closes the connection still shows
          // up in Seen.
          if (answer != answers.end() && answer->second.empty()) return;
          connection.Send(answer == answers.end() ? unknownAnswer : answer->second);
        }
      });
}

AnsweringServer::~AnsweringServer() = default;

int AnsweringServer::Port() const { return server_->Port(); }

std::vector<std::string> AnsweringServer::Seen() {
  // The client has closed; give the script's ReadLine a moment to see the end.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard<std::mutex> guard(lock_);
  return seen_;
}
