/*
 * Turns raw reply bytes into TLineReply values. TakeLine cuts one line at a time off a growing
 * buffer, and TReplyParser takes those lines in order and decides when a numeric (FTP, SMTP) or
 * POP3 reply is complete. ParseReply runs both over a byte string already in hand. Line length and
 * line count are capped, and QuoteForMessage makes offending text printable for the error
 * messages.
 */
#include "LineReply.h"

#include <cctype>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "ddd" at the start of the line, followed by nothing, ' ' or '-'.
std::optional<int> LeadingCode(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return std::nullopt;
  // A fourth byte other than the two separators rejects the line, so "2500 ok" cannot open a
  // numeric reply.
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return std::nullopt;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Skips the code and its separator; "250 " and "250" both give empty text.
std::string_view TextAfterCode(std::string_view line) { return line.size() > 4 ? line.substr(4) : std::string_view(); }

}  // namespace

std::string TLineReply::Text() const {
  std::string text;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (i) text += "\r\n";
    text += Lines[i];
  }
  return text;
}

std::optional<std::string> TakeLine(std::string& buffer, std::size_t maxLength) {
  std::size_t end = buffer.find('\n');
  if (end == std::string::npos) {
    // A CR may still be waiting for its LF; everything else counts.
    std::size_t pending = buffer.size();
    if (pending && buffer.back() == '\r') --pending;
    if (pending > maxLength) throw EReplyFormatError("reply line longer than " + std::to_string(maxLength) + " bytes");
    return std::nullopt;
  }
  std::size_t length = end;
  // Example: buffer "250 ok\r\n354" gives "250 ok" and leaves "354"; a lone LF ends a line just as
  // well.
  if (length && buffer[length - 1] == '\r') --length;
  if (length > maxLength) throw EReplyFormatError("reply line longer than " + std::to_string(maxLength) + " bytes");
  std::string line = buffer.substr(0, length);
  buffer.erase(0, end + 1);
  return line;
}

TReplyParser::TReplyParser(TReplyStyle style, bool pop3MultiLine) : style_(style), pop3MultiLine_(pop3MultiLine) {}

bool TReplyParser::AddLine(std::string_view line) {
  // Feeding after completion is an error rather than the start of a new reply, so one parser
  // serves exactly one reply.
  if (complete_) throw EReplyFormatError("reply already complete");
  if (style_ == TReplyStyle::Pop3) {
    if (inBody_) {
      if (line == ".") return complete_ = true;
      if (reply_.Body.size() >= kMaxReplyLines)
        throw EReplyFormatError("reply longer than " + std::to_string(kMaxReplyLines) + " lines");
      // A leading dot of a body line is doubled by the server.
      if (!line.empty() && line[0] == '.') line.remove_prefix(1);
      reply_.Body.emplace_back(line);
      return false;
    }
    auto statusText = [](std::string_view rest) {
      if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
      return std::string(rest);
    };
    // "+OK" alone or followed by a space; "+OKAY" falls through to the invalid-reply error.
    if (line.starts_with("+OK") && (line.size() == 3 || line[3] == ' ')) {
      reply_.Ok = true;
      reply_.Lines.push_back(statusText(line.substr(3)));
      // Only a multi-line request enters the body; otherwise the status line alone completes the
      // reply.
      inBody_ = pop3MultiLine_;
      return complete_ = !inBody_;
    }
    if (line.starts_with("-ERR") && (line.size() == 4 || line[4] == ' ')) {
      reply_.Lines.push_back(statusText(line.substr(4)));
      return complete_ = true;
    }
    throw EReplyFormatError("invalid reply \"" + QuoteForMessage(line) + "\"");
  }

  if (reply_.Lines.empty()) {
    std::optional<int> code = LeadingCode(line);
    if (!code) throw EReplyFormatError("invalid reply \"" + QuoteForMessage(line) + "\"");
    reply_.Code = *code;
    reply_.Lines.emplace_back(TextAfterCode(line));
    // A space or nothing after the code ends the reply; "250-first" leaves it open.
    return complete_ = line.size() <= 3 || line[3] == ' ';
  }
  // The limit counts every kept line, so at most kMaxReplyLines are stored before this throws.
  if (reply_.Lines.size() >= kMaxReplyLines)
    throw EReplyFormatError("reply longer than " + std::to_string(kMaxReplyLines) + " lines");
  std::optional<int> code = LeadingCode(line);
  // Example: "250-first", "250-second", "250 last" gives Code 250 and Lines first, second, last;
  // only a line with the first code followed by a space ends it.
  if (code && *code == reply_.Code) {
    reply_.Lines.emplace_back(TextAfterCode(line));
    return complete_ = line.size() <= 3 || line[3] == ' ';
  }
  // FTP lets the inner lines of a multi-line reply carry any text.
  reply_.Lines.emplace_back(line);
  return false;
}

TLineReply ParseReply(std::string_view bytes, TReplyStyle style, bool pop3MultiLine) {
  TReplyParser parser(style, pop3MultiLine);
  std::string buffer(bytes);
  // TakeLine's default limit applies, so an over-long line throws EReplyFormatError here too.
  while (std::optional<std::string> line = TakeLine(buffer)) {
    if (parser.AddLine(*line)) return parser.Reply();
  }
  throw EReplyFormatError("reply ends before it is complete");
}

std::string QuoteForMessage(std::string_view text, std::size_t maxLength) {
  std::string out;
  // Cuts by bytes, then replaces control bytes and DEL with '?', so a CR or LF from a server
  // cannot split the message.
  for (char c : text.substr(0, maxLength)) {
    unsigned char u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (text.size() > maxLength) out += "...";
  return out;
}
