/*
 * Runs a Python aiosmtpd script as a test SMTP server and reads back the mails it stores. The
 * constructor builds the script's command line from Options, starts it through PeerProcess with a
 * log in folder, and records whether the port opened. Each mail is read from a subfolder of
 * mailDir_ holding envelope, session, raw.eml, headers, subject and body files. Mails turns those
 * subfolders into ReceivedMail values in name order, and WaitForMails counts entries until enough
 * appear.
 */
#include "SmtpPeer.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "TempDataFolder.h"

namespace fs = std::filesystem;

namespace {

// The Debian interpreter, which has python3-aiosmtpd, whatever PATH prefers.
std::string Python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// The script is looked up beside the path the compiler saw for this source file.
std::string Script() { return (fs::path(__FILE__).parent_path() / "smtp_peer.py").string(); }

// Splits on '\n'. A last line without a newline is kept, and a trailing newline adds no empty
// line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Lower(std::string s) {
  // Going through unsigned char keeps tolower defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A missing file reads as empty text, so the matching fields stay empty.
ReceivedMail ReadMail(const fs::path& dir) {
  ReceivedMail m;
  std::vector<std::string> envelope = Lines(ReadFileText((dir / "envelope").string()));
  if (!envelope.empty()) {
    // The first envelope line is the sender; each further line is one accepted recipient.
    m.MailFrom = envelope[0];
    m.Recipients.assign(envelope.begin() + 1, envelope.end());
  }
  for (const std::string& line : Lines(ReadFileText((dir / "session").string()))) {
    // rfind at position 0 is a prefix test; for example, "auth=user1" gives AuthUser "user1".
    if (line.rfind("auth=", 0) == 0) m.AuthUser = line.substr(5);
    if (line == "tls=1") m.Tls = true;
  }
  m.Raw = ReadFileText((dir / "raw.eml").string());
  for (const std::string& line : Lines(ReadFileText((dir / "headers").string()))) {
    size_t colon = line.find(": ");
    // Lines without ": " are skipped. When a name repeats, as with two Received headers, emplace
    // keeps the first value.
    if (colon == std::string::npos) continue;
    m.Headers.emplace(Lower(line.substr(0, colon)), line.substr(colon + 2));
  }
  m.Subject = ReadFileText((dir / "subject").string());
  m.Body = ReadFileText((dir / "body").string());
  return m;
}

}  // namespace

// The lookup is exact, so the name must already be lower case; a missing header gives an empty
// string.
std::string ReceivedMail::Header(const std::string& lowerName) const {
  auto it = Headers.find(lowerName);
  return it == Headers.end() ? std::string() : it->second;
}

SmtpPeer::SmtpPeer(const std::string& folder, const Options& options)
    : host_(options.Host), port_(options.Port ? options.Port : FreeTcpPort()) {
  // The folder name includes host and port, so several peers can share one parent folder.
  mailDir_ = folder + "/mails-" + host_ + "-" + std::to_string(port_);
  fs::create_directories(mailDir_);
  std::vector<std::string> argv{Python(), Script(), "--host", host_, "--port", std::to_string(port_),
                                "--maildir", mailDir_};
  // Each option adds its flags only when set; Password goes only with User, and KeyFile only with
  // CertFile.
  if (!options.User.empty()) argv.insert(argv.end(), {"--user", options.User, "--password", options.Password});
  if (!options.CertFile.empty()) argv.insert(argv.end(), {"--cert", options.CertFile, "--key", options.KeyFile});
  if (options.ImplicitTls) argv.push_back("--implicit-tls");
  if (!options.RefuseRecipientsContaining.empty())
    argv.insert(argv.end(), {"--refuse", options.RefuseRecipientsContaining});
  process_ = PeerProcess(argv, {}, folder + "/smtp-" + std::to_string(port_) + ".log");
  // Allows 15 s for the interpreter to start; Started() reports this result.
  started_ = process_.WaitForPort(port_, std::chrono::seconds(15), host_);
}

// An iterator error leaves the list empty. Names starting with '.' are skipped, and sorting the
// paths gives name order.
std::vector<ReceivedMail> SmtpPeer::Mails() const {
  std::vector<fs::path> dirs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(mailDir_, ec))
    if (entry.is_directory() && entry.path().filename().string()[0] != '.') dirs.push_back(entry.path());
  std::sort(dirs.begin(), dirs.end());
  std::vector<ReceivedMail> mails;
  for (const fs::path& d : dirs) mails.push_back(ReadMail(d));
  return mails;
}

// Counts every entry whose name does not start with '.', files included, and rescans every 20 ms.
// A count of 0 returns true at once.
bool SmtpPeer::WaitForMails(size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(mailDir_, ec))
      if (entry.path().filename().string()[0] != '.') ++n;
    if (n >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
