#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Building the text of one mail: pure functions over strings, so that tests
// and fuzzers can drive them without a server. Text is taken as UTF-8.

struct TMailAddress {
  std::string DisplayName;
  std::string Address;
};

// "addr", "<addr>", "Name <addr>" or "\"Name\" <addr>". Line breaks and
// surrounding blanks are dropped.
TMailAddress ParseMailAddress(std::string_view text);

// The recipients of a "one address per line" text: each non-empty line as
// written, in order.
std::vector<std::string> MailRecipientLines(std::string_view sendTo);

struct TMessageFields {
  TMailAddress From;
  std::vector<std::string> To;
  std::string Subject;
  std::string Body;
  std::string Date;       // RFC 5322 date, see MailDate
  std::string MessageId;  // with its angle brackets
  std::string Mailer;     // the X-Mailer field; left out when empty
};

// Header and body with CR LF line ends and no line longer than 998 bytes: a
// non-ASCII subject or display name as RFC 2047 encoded words, the body as
// UTF-8 text/plain in quoted-printable. Line breaks in the subject become
// spaces so that no text can add header fields. Not yet dot-stuffed.
std::string BuildMessage(const TMessageFields& fields);

// A header field's value folded onto continuation lines, encoded when it
// holds anything but printable ASCII. used is the length already taken on the
// first line ("Subject: ").
std::string EncodeHeaderText(std::string_view text, size_t used);

// Quoted-printable of text whose line breaks (CR LF, CR or LF) become CR LF;
// encoded lines hold at most 76 characters.
std::string QuotedPrintable(std::string_view text);

// The DATA section of an SMTP transaction: every line that begins with "."
// gets a second one, and the text ends with CR LF (the final "." line is not
// included). Lone CR and LF become CR LF.
std::string DotStuff(std::string_view message);

// "Tue, 15 Dec 2026 05:07:56 +0100" in local time.
std::string MailDate(std::time_t t);
// A new "<...@host>" identifier, unique within this host.
std::string NewMessageId(std::string_view host);
