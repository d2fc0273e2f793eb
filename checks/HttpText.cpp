/*
 * Builds a form-encoded POST body from name=value lines and searches streamed text for a keyword.
 * EncodePostBody escapes only each value, passes the rest of the line through, then joins the
 * lines with "&". TStreamSearch carries a short tail of each piece into the next Feed, so a match
 * split across pieces is still found.
 */
#include "HttpText.h"


#include "TextUtils.h"

namespace {

bool NeedsPercent(unsigned char c) {
  switch (c) {
    case ' ': case '#': case '%': case '*': case '<': case '>': case '[': case ']':
      return true;
    default:
      // Example: a tab (9) and byte 200 are escaped, "a" (97) is not.
      return c < 33 || c > 128;
  }
}

std::string PercentEncodeValue(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsPercent(c)) {
      out += '%';
      out += kHex[c >> 4];
      // High nibble then low nibble, so a space (32, 0x20) becomes "%20".
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string EncodePostBody(std::string_view postData) {
  std::string text;
  for (const std::string& line : SplitLines(postData)) {
    const size_t eq = line.find('=');
    // A line without "=", or ending in it, has no value to escape and goes unchanged, e.g. "flag"
    // or "q=".
    if (eq == std::string::npos || eq + 1 == line.size()) {
      text += line;
    } else {
      text += line.substr(0, eq + 1);
      text += PercentEncodeValue(std::string_view(line).substr(eq + 1));
    }
    text += "\r\n";
  }
  // Trimming the whole text drops blank lines at either end; blank lines
  // inside stay and give empty fields.
  return ReplaceAll(Trim(text), "\r\n", "&");
}

TStreamSearch::TStreamSearch(std::string keyword) : keyword_(std::move(keyword)) {}

void TStreamSearch::Feed(const char* data, size_t size) {
  if (found_ || keyword_.empty() || size == 0) return;
  const std::string_view chunk(data, size);
  // keep is one less than the keyword length, e.g. 2 for "abc". A match split as "ab|c" leaves
  // "ab" in the tail, and the seam "ab" plus "c" finds it.
  const size_t keep = keyword_.size() - 1;
  if (!tail_.empty()) {
    // A match that starts in the kept tail ends within the first keep bytes.
    std::string seam = tail_;
    seam.append(chunk.substr(0, keep));
    if (seam.find(keyword_) != std::string::npos) {
      found_ = true;
      return;
    }
  }
  if (chunk.find(keyword_) != std::string_view::npos) {
    found_ = true;
    return;
  }
  if (chunk.size() >= keep) {
    tail_.assign(chunk.substr(chunk.size() - keep));
  } else {
    tail_.append(chunk);
    // Pieces shorter than keep pile up, so the tail can span several earlier pieces; it is trimmed
    // to the last keep bytes.
    if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
  }
}
