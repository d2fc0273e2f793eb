#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "UnitPublicFunctions.h"  // TMailConfig

inline constexpr std::string_view kMailAgent = "Microsoft Outlook Express 6.00.2900.2869";
inline constexpr std::string_view kDesktopProgramTitle = "Tovrin Website Monitor";

// The program's title, used in the subject of a mail that has none. Each
// program sets it at start; until then it is the executable's name as
// ProgramTitleFromExecutable gives it.
void SetProgramTitle(std::string title);
std::string ProgramTitle();
// The file name without its extension, every letter after the first in
// lower case: "/usr/bin/HalvorixService" gives "Halvorixservice".
std::string ProgramTitleFromExecutable(std::string_view path);

enum class TSmtpTls { None, StartTls, Implicit };

// Where and how a mail is delivered.
struct TSmtpEndpoint {
  std::string Host;
  int32_t Port = 25;
  TSmtpTls Tls = TSmtpTls::None;
};

// The endpoint of the alert and report mails: port 25 without SSL whatever
// SSLPort holds; with SSL, SSLPort with TLS from the start on port 465 and
// STARTTLS on any other.
TSmtpEndpoint MailEndpoint(const TMailConfig& config);

// One mail ready for the SMTP transaction.
struct TOutgoingMail {
  std::string Sender;                   // the address for MAIL FROM
  std::vector<std::string> Recipients;  // one RCPT TO each
  std::string Message;                  // header and body, not yet dot-stuffed
};

// The mail of a TMailConfig: recipients one per line of SendTo (empty lines
// skipped), the subject "Email from " + ProgramTitle() when Subject is
// empty. mailer fills X-Mailer; empty leaves it out.
TOutgoingMail BuildOutgoingMail(const TMailConfig& config, std::string_view mailer);

struct TRefusedRecipient {
  std::string Address;
  std::string Reason;
};

// Delivery failed as a whole; the message names the server and the reason.
class EMailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One SMTP session on the calling thread: greeting, EHLO (HELO when refused),
// STARTTLS or TLS from the start as the endpoint says (with STARTTLS the mail
// is never sent unprotected: no STARTTLS offered is a failure), AUTH LOGIN
// when Authed, the user is set and the server lists LOGIN, MAIL FROM, RCPT TO
// per recipient, DATA, QUIT. A refused recipient does not stop the others;
// the refused ones are returned. Throws EMailError when no mail went out.
std::vector<TRefusedRecipient> DeliverMail(const TSmtpEndpoint& endpoint, const TMailConfig& account,
                                           const TOutgoingMail& mail);

// Network time-outs of every mail session, in milliseconds (0: none).
struct TMailTimeouts {
  int ConnectMs = 30000;
  int ReplyMs = 60000;
};
void SetMailTimeouts(TMailTimeouts timeouts);
TMailTimeouts MailTimeouts();

// Sends the mail of config as the alert mails do, on the calling thread.
// Throws EMailError with the server's or the network's message when the mail
// or any recipient was refused.
void SendMailNow(const TMailConfig& config);

// The options dialog's test mail with the dialog's values: to SSLPort whether
// SSL is on or not, recipients separated by commas, the sender text as typed
// also the sender's display name, no X-Mailer. Throws
// EMailError with the server's or the network's message.
void SendTestMail(const TMailConfig& settings, std::string_view recipients);

// Sends one mail on a thread of its own that frees itself. The caller learns
// nothing of the outcome; a mail that is not delivered leaves one line on
// standard error naming the server, the recipients and the reason.
class TSendMailThread {
 public:
  // Copies config and starts the thread at once.
  static void Create(const TMailConfig& config);

  TSendMailThread(const TSendMailThread&) = delete;
  TSendMailThread& operator=(const TSendMailThread&) = delete;

 private:
  explicit TSendMailThread(const TMailConfig& config) : Config(config) {}
  ~TSendMailThread() = default;
  void Execute();

  const TMailConfig Config;
};

// Mail threads still running.
int RunningMailThreads();
// Waits until no mail thread runs; false when the timeout passed first.
bool WaitForMailThreads(std::chrono::milliseconds timeout);
