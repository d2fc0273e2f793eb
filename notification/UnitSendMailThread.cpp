/*
 * Sends alert mails over SMTP, each on its own detached thread. TSendMailThread::Create counts the
 * thread in g_runningThreads before it starts. Execute builds the message, runs one session
 * through DeliverMail, writes any failure as one line to standard error, deletes itself and drops
 * the count that WaitForMailThreads waits on. DeliverMail connects in plain text, with implicit
 * TLS or with STARTTLS as MailEndpoint chose, authenticates when asked and hands over sender,
 * recipients and message. The program title and the timeouts are shared settings read under
 * g_settingsLock.
 */
#include "UnitSendMailThread.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "LineConnection.h"
#include "MailMessage.h"
#include "TextUtils.h"

namespace {

constexpr int32_t kImplicitTlsPort = 465;
constexpr int32_t kPlainSmtpPort = 25;
// Recipients named in one line on standard error before the rest is counted.
constexpr size_t kRecipientsInReport = 10;

std::mutex g_settingsLock;
std::string g_programTitle;
bool g_programTitleSet = false;
TMailTimeouts g_timeouts;

std::mutex g_threadsLock;
std::condition_variable g_threadsDone;
int g_runningThreads = 0;

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink does not terminate the text, so only its n bytes are used; a failure gives an empty
  // path and with it an empty title.
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Server texts may span lines or hold control bytes; a report stays one line.
std::string OneLine(std::string_view text) {
  // CR, LF and CR LF all become " / ", so a reply of two lines "a" and "b" reads "a / b".
  return QuoteForMessage(ReplaceAll(NormaliseLineBreaks(text), "\r\n", " / "), 400);
}

bool HoldsControlCharacter(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string RecipientList(const std::vector<std::string>& recipients) {
  std::string out;
  for (size_t i = 0; i < recipients.size() && i < kRecipientsInReport; ++i)
    out += (i ? ", " : "") + QuoteForMessage(recipients[i], 120);
  // With 13 recipients the first 10 are named, followed by " and 3 more".
  if (recipients.size() > kRecipientsInReport)
    out += " and " + std::to_string(recipients.size() - kRecipientsInReport) + " more";
  return out.empty() ? "(no recipient)" : out;
}

std::string RefusedList(const std::vector<TRefusedRecipient>& refused) {
  std::string out;
  for (size_t i = 0; i < refused.size() && i < kRecipientsInReport; ++i)
    out += (i ? "; " : "") + QuoteForMessage(refused[i].Address, 120) + " (" + OneLine(refused[i].Reason) + ")";
  if (refused.size() > kRecipientsInReport)
    out += "; and " + std::to_string(refused.size() - kRecipientsInReport) + " more";
  return out;
}

std::string EndpointText(const TSmtpEndpoint& endpoint) {
  if (endpoint.Host.empty()) return "(no SMTP server)";
  // An IPv6 literal is bracketed so that its port stays readable: "::1" with port 25 prints
  // "[::1]:25".
  return (endpoint.Host.find(':') != std::string::npos ? "[" + endpoint.Host + "]" : endpoint.Host) + ":" +
         std::to_string(endpoint.Port);
}

void Report(const std::string& line) {
  // One write, so that lines of mail threads finishing together never mix.
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

TOutgoingMail MakeMail(const TMailConfig& config, const std::vector<std::string>& recipients,
                       std::string_view mailer, bool senderTextAsName = false) {
  TMessageFields fields;
  fields.From = ParseMailAddress(config.MailAddress);
  // The test mail shows the whole trimmed sender text as the display name, not the name parsed
  // from it.
  if (senderTextAsName) fields.From.DisplayName = Trim(config.MailAddress);
  fields.To = recipients;
  fields.Subject = config.Subject.empty() ? "Email from " + ProgramTitle() : config.Subject;
  fields.Body = config.Body;
  fields.Date = MailDate(std::time(nullptr));
  fields.MessageId = NewMessageId(LocalHostName());
  fields.Mailer = std::string(mailer);
  // The envelope sender is the parsed address alone, without its display name.
  return TOutgoingMail{fields.From.Address, recipients, BuildMessage(fields)};
}

void DeliverOrThrow(const TSmtpEndpoint& endpoint, const TMailConfig& account, const TOutgoingMail& mail) {
  std::vector<TRefusedRecipient> refused = DeliverMail(endpoint, account, mail);
  // Any refused recipient makes the send fail here, even when others accepted the mail.
  if (!refused.empty())
    throw EMailError("Mail via " + EndpointText(endpoint) + ": recipients refused: " + RefusedList(refused));
}

}  // namespace

void SetProgramTitle(std::string title) {
  std::lock_guard<std::mutex> g(g_settingsLock);
  g_programTitle = std::move(title);
  g_programTitleSet = true;
}

std::string ProgramTitle() {
  std::lock_guard<std::mutex> g(g_settingsLock);
  return g_programTitleSet ? g_programTitle : ProgramTitleFromExecutable(ExecutablePath());
}

std::string ProgramTitleFromExecutable(std::string_view path) {
  // "/opt/tools/LinkCheck.run" gives "LinkCheck" and then "Linkcheck": the extension after the
  // last dot goes, unless that dot leads the name, and every letter but the first is lowered.
  std::string_view name = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string title(name);
  for (size_t i = 1; i < title.size(); ++i)
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  return title;
}

void SetMailTimeouts(TMailTimeouts timeouts) {
  std::lock_guard<std::mutex> g(g_settingsLock);
  g_timeouts = timeouts;
}

TMailTimeouts MailTimeouts() {
  std::lock_guard<std::mutex> g(g_settingsLock);
  return g_timeouts;
}

TSmtpEndpoint MailEndpoint(const TMailConfig& config) {
  // Without SSL the port is always 25 and SSLPort is ignored; with SSL, port 465 means TLS from
  // the first byte and any other port means STARTTLS.
  if (!config.SSL) return TSmtpEndpoint{config.Server, kPlainSmtpPort, TSmtpTls::None};
  return TSmtpEndpoint{config.Server, config.SSLPort,
                       config.SSLPort == kImplicitTlsPort ? TSmtpTls::Implicit : TSmtpTls::StartTls};
}

TOutgoingMail BuildOutgoingMail(const TMailConfig& config, std::string_view mailer) {
  return MakeMail(config, MailRecipientLines(config.SendTo), mailer);
}

std::vector<TRefusedRecipient> DeliverMail(const TSmtpEndpoint& endpoint, const TMailConfig& account,
                                           const TOutgoingMail& mail) {
  const std::string where = EndpointText(endpoint);
  if (endpoint.Host.empty()) throw EMailError("No SMTP server is set");
  if (mail.Recipients.empty()) throw EMailError("No recipient");
  const TMailTimeouts timeouts = MailTimeouts();
  std::vector<TRefusedRecipient> refused;
  // What the session was doing, for the message of a failure.
  std::string step = "connecting";
  try {
    TLineConnection c;
    if (endpoint.Tls == TSmtpTls::Implicit)
      c.ConnectTls(endpoint.Host, endpoint.Port, timeouts.ConnectMs, timeouts.ReplyMs);
    else
      c.Connect(endpoint.Host, endpoint.Port, timeouts.ConnectMs, timeouts.ReplyMs);
    step = "greeting";
    TLineReply ehlo = SmtpGreet(c);
    if (endpoint.Tls == TSmtpTls::StartTls) {
      // The password and the mail never travel in the clear when TLS was asked for.
      if (!SmtpOffersStartTls(ehlo))
        throw EMailError(where + ": the server offers no STARTTLS; the mail is not sent unprotected");
      step = "STARTTLS";
      c.Command("STARTTLS", {220});
      c.StartTls(endpoint.Host);
      // RFC 3207 has the client discard what the server offered before STARTTLS, so EHLO is sent
      // again and its reply replaces the one used for authentication.
      ehlo = c.Command("EHLO " + LocalHostName(), {250});
    }
    step = "authentication";
    if (account.Authed) SmtpAuthLogin(c, ehlo, account.User, account.Pass);

    step = "sender " + QuoteForMessage(mail.Sender);
    c.Command("MAIL FROM:<" + mail.Sender + ">", {250});
    step = "recipients";
    size_t accepted = 0;
    for (const std::string& recipient : mail.Recipients) {
      // An address with a control character is refused here without being sent, since a line break
      // in it would end the RCPT line early and start another command.
      if (HoldsControlCharacter(recipient)) {
        refused.push_back({recipient, "the address holds a control character"});
        continue;
      }
      c.WriteLine("RCPT TO:<" + recipient + ">");
      TLineReply reply = c.ReadReply();
      if (reply.Code == 250 || reply.Code == 251) {
        ++accepted;
      } else if (reply.Code == 421) {
        throw EReplyError(reply);  // the server is closing the session
      } else {
        refused.push_back({recipient, std::to_string(reply.Code) + " " + reply.Text()});
      }
    }
    // The message is sent only when at least one recipient was accepted; with none, the error
    // lists every refusal.
    if (accepted == 0) throw EMailError(where + ": no recipient accepted: " + RefusedList(refused));

    step = "message";
    c.Command("DATA", {354});
    // DotStuff ends the text with CR LF, so the lone "." that follows closes the data; the 250
    // reply is the server's acceptance.
    c.Write(DotStuff(mail.Message));
    c.Write(".\r\n");
    c.ReadReplyExpect({250});
    try {
      SmtpQuit(c);
    } catch (const std::exception&) {
      // The server has taken the mail; how it ends the session does not matter.
    }
  } catch (const EMailError&) {
    // EMailError passes unchanged; the other kinds are rewrapped with the step that was running,
    // and reply and generic errors with the server as well.
    throw;
  } catch (const EReplyError& e) {
    throw EMailError(where + ": " + step + " refused: " + std::to_string(e.Reply().Code) + " " + OneLine(e.what()));
  } catch (const EConnectionError& e) {
    throw EMailError(OneLine(e.what()) + " (" + step + ")");
  } catch (const std::exception& e) {
    throw EMailError(where + ": " + step + ": " + OneLine(e.what()));
  }
  return refused;
}

void SendMailNow(const TMailConfig& config) {
  DeliverOrThrow(MailEndpoint(config), config, BuildOutgoingMail(config, kMailAgent));
}

void SendTestMail(const TMailConfig& settings, std::string_view recipients) {
  std::vector<std::string> list;
  size_t start = 0;
  for (;;) {
    size_t comma = recipients.find(',', start);
    // "a@x, ,b@y" gives "a@x" and "b@y": each comma-separated part is trimmed and empty parts are
    // dropped.
    std::string address = Trim(recipients.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!address.empty()) list.push_back(std::move(address));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const std::string title(kDesktopProgramTitle);
  TMailConfig config = settings;
  config.Subject = "[" + title + "] SMTP settings test email";
  config.Body = "This email was sent by " + title + ". Your SMTP setting is correct if you can see this message.";
  // The test mail goes to the port the dialog shows, with or without TLS.
  TSmtpEndpoint endpoint = MailEndpoint(settings);
  // The port is SSLPort even when SSL is off, in which case a plain session goes to that port.
  endpoint.Port = settings.SSLPort;
  // The empty mailer leaves the X-Mailer field out; an empty list fails in DeliverMail with "No
  // recipient".
  DeliverOrThrow(endpoint, config, MakeMail(config, list, "", true));
}

void TSendMailThread::Create(const TMailConfig& config) {
  auto* thread = new TSendMailThread(config);
  {
    std::lock_guard<std::mutex> g(g_threadsLock);
    // Counted before the thread starts, so WaitForMailThreads cannot see zero while a mail is
    // still to be sent.
    ++g_runningThreads;
  }
  try {
    std::thread([thread] { thread->Execute(); }).detach();
  } catch (const std::system_error& e) {
    Report("Mail via " + EndpointText(MailEndpoint(config)) + " to " +
           RecipientList(MailRecipientLines(config.SendTo)) + " not sent: no thread: " + e.what());
    // The thread never ran, so the object and its count are undone here.
    delete thread;
    std::lock_guard<std::mutex> g(g_threadsLock);
    if (--g_runningThreads == 0) g_threadsDone.notify_all();
  }
}

void TSendMailThread::Execute() {
  const TSmtpEndpoint endpoint = MailEndpoint(Config);
  try {
    const TOutgoingMail mail = BuildOutgoingMail(Config, kMailAgent);
    std::vector<TRefusedRecipient> refused;
    try {
      // Delivery errors are reported with the recipients; errors while building the message fall
      // to the outer handler.
      refused = DeliverMail(endpoint, Config, mail);
    } catch (const std::exception& e) {
      Report("Mail via " + EndpointText(endpoint) + " to " + RecipientList(mail.Recipients) +
             " not delivered: " + e.what());
    }
    if (!refused.empty())
      Report("Mail via " + EndpointText(endpoint) + " delivered, but these recipients were refused: " +
             RefusedList(refused));
  } catch (const std::exception& e) {
    Report("Mail via " + EndpointText(endpoint) + " not sent: " + e.what());
  }
  // Nothing of the object is used after this. The count drops last, so a waiter wakes only after
  // this thread's report is written.
  delete this;
  std::lock_guard<std::mutex> g(g_threadsLock);
  if (--g_runningThreads == 0) g_threadsDone.notify_all();
}

int RunningMailThreads() {
  std::lock_guard<std::mutex> g(g_threadsLock);
  return g_runningThreads;
}

bool WaitForMailThreads(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> g(g_threadsLock);
  // Returns false when threads still run at the timeout; the predicate also covers spurious
  // wake-ups.
  return g_threadsDone.wait_for(g, timeout, [] { return g_runningThreads == 0; });
}
