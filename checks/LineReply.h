#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One server reply of a line protocol.
//   Numeric style (FTP, SMTP): "250-first", "250 last"; FTP's inner lines of
//   a multi-line reply may carry no code at all.
//   POP3 style: "+OK text" or "-ERR text", optionally followed by a body of
//   lines ended by a line holding a single dot.
struct TLineReply {
  int Code = 0;                    // the three-digit code; 0 in POP3 style
  bool Ok = false;                 // POP3: the status line began with "+OK"
  std::vector<std::string> Lines;  // each line's text without code, separator or CR LF
  std::vector<std::string> Body;   // POP3 multi-line body, dot-unstuffed, without the final "."

  // Lines joined with CR LF: what a failure reports as the server's reply text.
  std::string Text() const;
};

enum class TReplyStyle { Numeric, Pop3 };

// A reply that cannot be read: malformed lines, a line or reply over its size
// limit. The message says what was wrong without naming the peer; the
// connection adds host and port.
class EReplyFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxReplyLineLength = 8192;
inline constexpr std::size_t kMaxReplyLines = 1000;

// Takes one line (without its CR LF or lone LF) off the front of buffer.
// Returns nothing when buffer holds no complete line yet; throws
// EReplyFormatError when the line is, or would become, longer than maxLength.
std::optional<std::string> TakeLine(std::string& buffer, std::size_t maxLength = kMaxReplyLineLength);

// Builds a reply from lines fed one at a time, so that the reader never holds
// more than one line it has not yet understood.
class TReplyParser {
 public:
  explicit TReplyParser(TReplyStyle style, bool pop3MultiLine = false);
  // Feeds the next line; true when the reply is complete. Throws
  // EReplyFormatError on a line that does not fit the style.
  bool AddLine(std::string_view line);
  bool Complete() const { return complete_; }
  const TLineReply& Reply() const { return reply_; }

 private:
  TReplyStyle style_;
  bool pop3MultiLine_;
  bool complete_ = false;
  bool inBody_ = false;
  TLineReply reply_;
};

// Parses a whole reply from bytes; throws EReplyFormatError when the bytes are
// malformed or end before the reply does. Bytes after the reply are ignored.
TLineReply ParseReply(std::string_view bytes, TReplyStyle style, bool pop3MultiLine = false);

// Text of a line made safe to quote in a message: control bytes become '?',
// and long text is cut with "...".
std::string QuoteForMessage(std::string_view text, std::size_t maxLength = 120);
