#include "UnitftpMonitorItem.h"

#include <cctype>

namespace {

// Compares the first space-separated word of each reply line, upper-cased, with feature, so
// feature must be given in upper case; a line " clnt" matches "CLNT".
bool FeatureListed(const TLineReply& feat, std::string_view feature) {
  for (const std::string& line : feat.Lines) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    std::string word;
    for (std::size_t i = start; i < line.size() && line[i] != ' '; ++i)
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    if (word == feature) return true;
  }
  return false;
}

}  // namespace

TftpMonitorItem::TftpMonitorItem() : TServerMonitorItem(2, "ftp_", 21, "FTP Service alive") {}

void TftpMonitorItem::OpenSession(TServerClient& client) {
  TLineConnection& c = client.Connection;
  c.ReadReplyExpect({220});
  if (!client.Login) return;

  // Only a 331 reply leads to PASS; 230 means the user is already logged in without a password.
  if (c.Command("USER " + client.Username, {230, 331}).Code == 331) c.Command("PASS " + client.Password, {230, 202});

  // The set-up a full client does after logging in; their failures other
  // than TYPE I's do not matter.
  c.WriteLine("FEAT");
  TLineReply feat = c.ReadReply();
  if (feat.Code == 211 && FeatureListed(feat, "CLNT")) {
    std::string_view name = kFtpClientName;
    c.WriteLine("CLNT " + std::string(name.substr(0, name.find(' '))));
    c.ReadReply();
  }
  c.Command("TYPE I", {200});
  c.WriteLine("SYST");
  c.ReadReply();
}

void TftpMonitorItem::CloseSession(TServerClient& client) { client.Connection.Close(); }
