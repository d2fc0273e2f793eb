// Server replies of the line protocols (FTP, SMTP, POP3), fed as bytes the way
// the connection reads them: line by line through the size caps.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "LineReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const TReplyStyle style = mode == 0 ? TReplyStyle::Numeric : TReplyStyle::Pop3;
  try {
    TLineReply reply = ParseReply(bytes, style, mode == 2);
    if (reply.Lines.size() > kMaxReplyLines) __builtin_trap();
    for (const auto& line : reply.Lines)
      if (line.size() > kMaxReplyLineLength) __builtin_trap();
    (void)reply.Text();
  } catch (const EReplyFormatError&) {
  }
  std::string buffer = bytes;
  try {
    TReplyParser parser(style, mode == 2);
    while (auto line = TakeLine(buffer)) {
      if (line->size() > kMaxReplyLineLength) __builtin_trap();
      if (parser.AddLine(*line)) break;
    }
  } catch (const EReplyFormatError&) {
  }
  (void)QuoteForMessage(bytes);
  return 0;
}
