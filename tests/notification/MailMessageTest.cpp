/*
 * Tests the pieces that build an outgoing alert mail. These include parsing sender and recipient
 * texts, header order, resistance to header injection through the subject, line limits for long
 * and non-ASCII text, quoted-printable encoding, dot-stuffing, folding of plain subjects, and
 * choosing the SMTP port and TLS mode from the configuration. The helpers split a message at CR LF
 * so each line can be measured and checked for stray CR or LF bytes.
 */
#include <gtest/gtest.h>

#include "MailMessage.h"
#include "UnitSendMailThread.h"

namespace {

// A text ending in CR LF yields a final empty string, so "a\r\n" gives {"a", ""}. A lone CR or LF
// stays inside its line, where ExpectWellFormedLines catches it.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

// Every line ends with CR LF, none holds a lone CR or LF or exceeds 998 bytes.
void ExpectWellFormedLines(const std::string& message) {
  for (const std::string& line : CrLfLines(message)) {
    // 998 bytes is the RFC 5322 limit for a line without its CR LF.
    ASSERT_LE(line.size(), 998u);
    ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos);
  }
}

// Stops at the first empty line, which separates the header from the body. Continuation lines
// starting with a space or tab are skipped, and each name is the text before the first colon.
std::vector<std::string> HeaderNames(const std::string& message) {
  std::vector<std::string> names;
  for (const std::string& line : CrLfLines(message)) {
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') continue;
    names.push_back(line.substr(0, line.find(':')));
  }
  return names;
}

TMessageFields Fields() {
  TMessageFields f;
  f.From = {"Monitor", "monitor@example.test"};
  f.To = {"ops@example.test"};
  f.Subject = "Down";
  f.Body = "body";
  f.Date = MailDate(0);
  f.MessageId = NewMessageId("host.example");
  f.Mailer = std::string(kMailAgent);
  return f;
}

TEST(MailMessageTest, SenderAndRecipientTexts) {
  struct Case {
    std::string Text, Name, Address;
  };
  for (const Case& c : std::vector<Case>{
           {"monitor@example.test", "", "monitor@example.test"},
           {"  Alert Bot <bot@example.test> \r\n", "Alert Bot", "bot@example.test"},
           {"\"Ops, \\\"night\\\"\" <ops@example.test>", "Ops, \"night\"", "ops@example.test"},
           {"<bare@example.test>", "", "bare@example.test"},
           {"监控 <cn@example.test>", "监控", "cn@example.test"},
       }) {
    TMailAddress a = ParseMailAddress(c.Text);
    EXPECT_EQ(a.DisplayName, c.Name) << c.Text;
    EXPECT_EQ(a.Address, c.Address) << c.Text;
  }
  // CR LF, a lone LF and a lone CR all end a recipient, and blank lines are dropped. Commas do not
  // split, so "c@z, d@w" stays one entry.
  EXPECT_EQ(MailRecipientLines("a@x\r\n\r\nb@y\nc@z, d@w\r"), (std::vector<std::string>{"a@x", "b@y", "c@z, d@w"}));
  EXPECT_TRUE(MailRecipientLines("\r\n\n").empty());
}

TEST(MailMessageTest, HeaderFieldsAndNoInjectionThroughTheSubject) {
  TMessageFields f = Fields();
  // The header list below proves the embedded CR LF did not create a Bcc header or start the body
  // early.
  f.Subject = "Down\r\nBcc: victim@example.test\r\n\r\nfake body";
  const std::string m = BuildMessage(f);
  ExpectWellFormedLines(m);
  EXPECT_EQ(HeaderNames(m), (std::vector<std::string>{"Date", "From", "To", "Subject", "Message-ID", "MIME-Version",
                                                      "Content-Type", "Content-Transfer-Encoding", "X-Mailer"}));
  EXPECT_NE(m.find("From: \"Monitor\" <monitor@example.test>\r\n"), std::string::npos);
  EXPECT_NE(m.find("X-Mailer: Microsoft Outlook Express 6.00.2900.2869\r\n"), std::string::npos);
  EXPECT_NE(m.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);

  // With an empty Mailer, the X-Mailer header is left out entirely.
  f.Mailer.clear();
  EXPECT_EQ(BuildMessage(f).find("X-Mailer"), std::string::npos);
}

TEST(MailMessageTest, LongAndForeignTextStaysWithinLineLimits) {
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "服务器故障";
  TMessageFields f = Fields();
  f.Subject = chinese;
  f.From.DisplayName = "监控中心";
  // The 1 MiB line forces soft line breaks. The line starting with a dot, the lone LF and CR, and
  // the space before CR LF each exercise one encoding rule.
  f.Body = std::string(1 << 20, 'x') + "\r\n.starts with a dot\n" + chinese + "\rtrailing blank \r\n";
  for (int i = 0; i < 500; ++i) f.To.push_back("user" + std::to_string(i) + "@example.test");
  const std::string m = BuildMessage(f);
  ExpectWellFormedLines(m);

  // The slice runs from "Subject: " to just before "\r\nMessage-ID:", so it relies on Message-ID
  // following Subject.
  const std::string subject = m.substr(m.find("Subject: "), m.find("\r\nMessage-ID:") - m.find("Subject: "));
  EXPECT_EQ(subject.find("服"), std::string::npos);  // encoded, not raw
  for (const std::string& line : CrLfLines(subject)) EXPECT_LE(line.size(), 78u) << line;
  EXPECT_NE(m.find("From: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(m.find("trailing blank=20\r\n"), std::string::npos);
}

TEST(MailMessageTest, QuotedPrintableAndDotStuffing) {
  // Traced: "=" becomes =3D, the space before CR LF becomes =20, and the tab before the lone LF
  // becomes =09 while the LF becomes CR LF. The tab in the middle stays, and ä's UTF-8 bytes C3 A4
  // become =C3=A4.
  EXPECT_EQ(QuotedPrintable("a=b \r\nc\td\t\nä"), "a=3Db=20\r\nc\td=09\r\n=C3=A4");
  // 200 equals signs encode to 600 characters, so soft breaks must keep each line within 76.
  for (const std::string& line : CrLfLines(QuotedPrintable(std::string(200, '=')))) EXPECT_LE(line.size(), 76u);

  // Each line starting with "." gains one more, and every lone LF or CR becomes CR LF.
  EXPECT_EQ(DotStuff(".a\r\n..b\nc\r.\r\n"), "..a\r\n...b\r\nc\r\n..\r\n");
  EXPECT_EQ(DotStuff("no final break"), "no final break\r\n");
  EXPECT_EQ(DotStuff(""), "");
}

TEST(MailMessageTest, PlainSubjectsFoldWithoutChangingTheirText) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + "  ";
  const std::string folded = EncodeHeaderText(words, 9);
  std::string unfolded;
  for (const std::string& line : CrLfLines(folded)) {
    EXPECT_LE(line.size(), 78u);
    EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos);  // no blank-only line
    unfolded += line;
  }
  // Folding only inserts CR LF before existing whitespace, so joining the lines restores the text
  // exactly, double spaces included.
  EXPECT_EQ(unfolded, words);
  // Text that already looks like an encoded word is itself encoded, so a reader will not decode it
  // as one.
  EXPECT_EQ(EncodeHeaderText("=?UTF-8?B?eA==?=", 9).substr(0, 10), "=?UTF-8?B?");  // looks encoded: encode it
}

TEST(MailMessageTest, EndpointFollowsTheSslSwitch) {
  TMailConfig c;
  c.Server = "mail.example.test";
  c.SSLPort = 587;
  // With SSL off, SSLPort is ignored and port 25 is used without TLS.
  EXPECT_EQ(MailEndpoint(c).Port, 25);
  EXPECT_EQ(MailEndpoint(c).Tls, TSmtpTls::None);
  c.SSL = true;
  EXPECT_EQ(MailEndpoint(c).Port, 587);
  EXPECT_EQ(MailEndpoint(c).Tls, TSmtpTls::StartTls);
  c.SSLPort = 465;
  // Port 465 selects implicit TLS; any other port with SSL on uses STARTTLS.
  EXPECT_EQ(MailEndpoint(c).Tls, TSmtpTls::Implicit);
  EXPECT_EQ(ProgramTitleFromExecutable("/usr/bin/HalvorixService"), "Halvorixservice");
  // The title is the base name without its extension, with the first letter upper case and the
  // rest lower case, so "HvService.EXE" gives "Hvservice".
  EXPECT_EQ(ProgramTitleFromExecutable("C:/x/HvService.EXE"), "Hvservice");
}

}  // namespace
