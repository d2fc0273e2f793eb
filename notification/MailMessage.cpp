/*
 * Builds the text of one plain-text UTF-8 mail for SMTP. BuildMessage writes the header fields in
 * a fixed order and passes each field name's length as used, so that FoldPlain, EncodedWords and
 * FoldAddressList know how much of the first line is taken. Values that CanStayPlain accepts are
 * folded as written; others become RFC 2047 Base64 encoded words. The body goes through
 * QuotedPrintable, and DotStuff prepares the whole text for the DATA step.
 */
#include "MailMessage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

#include <unistd.h>

#include "ProtectedValue.h"  // Base64Encode
#include "TextUtils.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Lines are folded before this length where the text allows it.
constexpr size_t kFoldAt = 78;
// A word longer than this cannot be folded below the 998-byte line limit.
constexpr size_t kLongestPlainWord = 900;
// Raw bytes per encoded word: Base64 of 45 bytes plus "=?UTF-8?B?" and "?="
// stays within the 75 characters an encoded word may have.
constexpr size_t kEncodedWordBytes = 45;

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::string WithoutLineBreaks(std::string_view text) {
  std::string r(text);
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  return r;
}

// Text that can stand in a header as it is: printable ASCII, nothing a
// reader would take for an encoded word, and words short enough to fold.
bool CanStayPlain(std::string_view text) {
  // "=?" anywhere forces encoding, so plain text that merely looks like an encoded word is never
  // decoded by a reader.
  if (text.find("=?") != std::string_view::npos) return false;
  size_t word = 0;
  for (unsigned char c : text) {
    if (c == '\t' || c == ' ') {
      word = 0;
      continue;
    }
    if (!IsPrintableAscii(c) || ++word > kLongestPlainWord) return false;
  }
  return true;
}

// Folds before runs of blanks so that no line becomes a blank-only line and
// unfolding gives the text back unchanged.
std::string FoldPlain(std::string_view text, size_t used) {
  std::string out;
  size_t column = used;
  size_t i = 0;
  while (i < text.size()) {
    // A piece is a run of blanks and the non-blanks after it, so a fold can fall only before
    // blanks, which then open the continuation line.
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    std::string_view piece = text.substr(i, j - i);
    const bool startsWithBlank = piece[0] == ' ' || piece[0] == '\t';
    // The first piece never moves, and trailing blanks stay on their line, so no continuation line
    // is blank. At column 70 a piece of one blank and 12 letters would reach 83 > 78 and starts a
    // new line.
    if (!out.empty() && startsWithBlank && column + piece.size() > kFoldAt && piece.find_first_not_of(" \t") != std::string_view::npos) {
      out += kCrLf;
      column = 0;
    }
    out += piece;
    column += piece.size();
    i = j;
  }
  return out;
}

// Encoded words on folded lines, the first one sized to what is left of the
// first line.
std::string EncodedWords(std::string_view text, size_t used) {
  constexpr size_t kWordFrame = 12;  // "=?UTF-8?B?" and "?="
  std::string out;
  size_t column = used;
  size_t i = 0;
  while (i < text.size()) {
    if (!out.empty()) {
      out += "\r\n ";
      column = 1;
    }
    // Base64 gives 4 characters per 3 bytes. After "Subject: " the first word takes (78-9-12)/4*3
    // = 42 bytes; at column 1 of a continuation line it would be 48, clamped to 45.
    const size_t fits = column + kWordFrame < kFoldAt ? (kFoldAt - column - kWordFrame) / 4 * 3 : 0;
    const size_t end = std::min(text.size(), i + std::clamp<size_t>(fits, 6, kEncodedWordBytes));
    // Each word must hold whole characters; bytes that are not UTF-8 are cut anywhere.
    size_t cut = end;
    // Short of the end of the text, the cut backs up to the first byte of the character it falls
    // in; if only continuation bytes lie back to i, the cut stays at end.
    if (end < text.size()) {
      while (cut > i && IsUtf8Continuation(static_cast<unsigned char>(text[cut]))) --cut;
      if (cut == i) cut = end;
    }
    const std::string word = "=?UTF-8?B?" + Base64Encode(text.substr(i, cut - i)) + "?=";
    out += word;
    column += word.size();
    i = cut;
  }
  return out;
}

std::string FormatMailbox(const TMailAddress& mailbox, size_t used) {
  if (mailbox.DisplayName.empty()) return mailbox.Address;
  std::string name;
  // A printable ASCII name under 200 bytes becomes one quoted string with '"' and '\' escaped;
  // anything else becomes encoded words.
  if (CanStayPlain(mailbox.DisplayName) && mailbox.DisplayName.size() < 200) {
    name = "\"";
    for (char c : mailbox.DisplayName) {
      if (c == '"' || c == '\\') name += '\\';
      name += c;
    }
    name += '"';
  } else {
    name = EncodedWords(mailbox.DisplayName, used);
  }
  return name + " <" + mailbox.Address + ">";
}

bool FitsAddressHeader(const std::string& address) {
  if (address.size() > kLongestPlainWord) return false;
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string FoldAddressList(const std::vector<std::string>& addresses, size_t used) {
  std::string out;
  size_t column = used;
  bool first = true;
  for (const std::string& a : addresses) {
    if (!FitsAddressHeader(a)) continue;
    if (!first) {
      if (column + 2 + a.size() > kFoldAt) {
        out += ",\r\n ";
        column = 1;
      } else {
        out += ", ";
        column += 2;
      }
    }
    out += a;
    column += a.size();
    first = false;
  }
  // When no address is kept, the field reads "undisclosed-recipients:;", an empty group, so the To
  // field is never empty.
  return first ? "undisclosed-recipients:;" : out;
}

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += kCrLf;
}

}  // namespace

TMailAddress ParseMailAddress(std::string_view text) {
  const std::string clean = Trim(WithoutLineBreaks(text));
  const size_t lt = clean.rfind('<');
  if (clean.empty() || clean.back() != '>' || lt == std::string::npos) return TMailAddress{"", clean};
  TMailAddress result;
  result.Address = Trim(std::string_view(clean).substr(lt + 1, clean.size() - lt - 2));
  std::string name = Trim(std::string_view(clean).substr(0, lt));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    std::string unquoted;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      // A backslash takes the next character literally unless that character is the closing quote,
      // where the backslash itself is kept.
      if (name[i] == '\\' && i + 2 < name.size()) ++i;
      unquoted += name[i];
    }
    name = unquoted;
  }
  result.DisplayName = name;
  return result;
}

std::vector<std::string> MailRecipientLines(std::string_view sendTo) {
  std::vector<std::string> result;
  for (std::string& line : SplitLines(sendTo))
    if (!line.empty()) result.push_back(std::move(line));
  return result;
}

std::string EncodeHeaderText(std::string_view text, size_t used) {
  const std::string value = WithoutLineBreaks(text);
  return CanStayPlain(value) ? FoldPlain(value, used) : EncodedWords(value, used);
}

std::string QuotedPrintable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string normalised = NormaliseLineBreaks(text);
  std::string out;
  out.reserve(normalised.size() + normalised.size() / 8);
  size_t lineStart = 0;
  for (;;) {
    size_t lineEnd = normalised.find(kCrLf, lineStart);
    std::string_view line = std::string_view(normalised).substr(
        lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
    size_t column = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      char token[3];
      size_t length = 1;
      const bool blank = c == ' ' || c == '\t';
      // A blank stays literal unless it ends the line, where it is encoded as =20 or =09 because
      // trailing blanks may be stripped in transport; '=' itself always becomes =3D.
      if ((IsPrintableAscii(c) && c != '=' && !blank) || (blank && i + 1 < line.size())) {
        token[0] = static_cast<char>(c);
      } else {
        token[0] = '=';
        token[1] = kHex[c >> 4];
        token[2] = kHex[c & 0x0F];
        length = 3;
      }
      // A soft break "=" is added before a token would pass column 75, so with the "=" each
      // encoded line holds at most 76 characters and no =XX escape is ever split.
      if (column + length > 75) {
        out += "=\r\n";
        column = 0;
      }
      out.append(token, length);
      column += length;
    }
    if (lineEnd == std::string::npos) break;
    out += kCrLf;
    lineStart = lineEnd + 2;
  }
  return out;
}

std::string DotStuff(std::string_view message) {
  const std::string normalised = NormaliseLineBreaks(message);
  std::string out;
  out.reserve(normalised.size() + 16);
  bool lineStart = true;
  for (char c : normalised) {
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  // An empty message stays empty; any other gets a final CR LF so that the ".\r\n" written after
  // it starts its own line.
  if (!out.empty() && !lineStart) out += kCrLf;
  return out;
}

std::string BuildMessage(const TMessageFields& fields) {
  std::string out;
  if (!fields.Date.empty()) AppendField(out, "Date", fields.Date);
  // The used numbers passed below are the lengths of "From: ", "To: ", "Subject: " and "X-Mailer:
  // ".
  if (!fields.From.Address.empty() || !fields.From.DisplayName.empty())
    AppendField(out, "From", FormatMailbox(fields.From, 6));
  AppendField(out, "To", FoldAddressList(fields.To, 4));
  AppendField(out, "Subject", EncodeHeaderText(fields.Subject, 9));
  if (!fields.MessageId.empty()) AppendField(out, "Message-ID", fields.MessageId);
  AppendField(out, "MIME-Version", "1.0");
  AppendField(out, "Content-Type", "text/plain; charset=UTF-8");
  AppendField(out, "Content-Transfer-Encoding", "quoted-printable");
  if (!fields.Mailer.empty()) AppendField(out, "X-Mailer", EncodeHeaderText(fields.Mailer, 10));
  out += kCrLf;
  out += QuotedPrintable(fields.Body);
  return out;
}

std::string MailDate(std::time_t t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_gmtoff is seconds east of UTC: -19800 seconds becomes -330 minutes and prints as "-0530".
  long offset = tm.tm_gmtoff / 60;
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60,
                offset % 60);
  return buf;
}

std::string NewMessageId(std::string_view host) {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long seed = std::random_device{}() * 0x100000000ULL + std::random_device{}();
  std::string domain;
  for (char c : host)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
      domain += c;
  // Of host only letters, digits, '.' and '-' were kept, so the identifier holds no blank, bracket
  // or line break; an empty result or one over 200 characters is replaced.
  if (domain.empty() || domain.size() > 200) domain = "localhost";
  char buf[96];
  // The local part is time, process id, a per-process counter and the random seed in hex; the
  // counter keeps identifiers made in the same second apart.
  std::snprintf(buf, sizeof buf, "<%llx.%x.%x.%llx@", static_cast<unsigned long long>(std::time(nullptr)),
                static_cast<unsigned>(::getpid()), counter.fetch_add(1), seed);
  return buf + domain + ">";
}
