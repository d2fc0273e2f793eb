#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "PeerProcess.h"

// One mail as an aiosmtpd server received it.
struct ReceivedMail {
  std::string MailFrom;
  std::vector<std::string> Recipients;  // accepted RCPT TO addresses
  std::string AuthUser;                 // empty when the session did not authenticate
  bool Tls = false;                     // the session was encrypted when DATA came
  std::string Raw;                      // the message as received, dot-unstuffed
  std::map<std::string, std::string> Headers;  // lower-case name -> decoded value (first occurrence)
  std::string Subject;                  // decoded
  std::string Body;                     // decoded UTF-8 text

  std::string Header(const std::string& lowerName) const;
};

// A real SMTP server (aiosmtpd) on loopback that keeps every mail it accepts
// in a folder of its own, decoded by Python's mail parser.
class SmtpPeer {
 public:
  struct Options {
    std::string Host = "127.0.0.1";
    int Port = 0;                       // 0: a free port
    std::string User, Password;         // AUTH LOGIN and PLAIN offered when User is set; none otherwise
    std::string CertFile, KeyFile;      // with these: STARTTLS, or TLS from the start
    bool ImplicitTls = false;
    std::string RefuseRecipientsContaining;  // 550 for RCPT TO addresses holding this text
  };

  // Starts the server with its mail folder under folder; Started() tells
  // whether it came up.
  SmtpPeer(const std::string& folder, const Options& options);

  bool Started() const { return started_; }
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }

  std::vector<ReceivedMail> Mails() const;
  // Waits until at least count mails arrived; false on timeout.
  bool WaitForMails(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  std::string host_;
  int port_ = 0;
  std::string mailDir_;
  bool started_ = false;
  PeerProcess process_;
};
