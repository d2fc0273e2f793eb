#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The body of a POST check: one form field per line of postData ("name=value").
// Values are percent-encoded (space, # % * < > [ ], bytes below 33 and above
// 128); names, "&", "=" and "+" go as they are; the lines are trimmed as one
// text and joined with "&".
std::string EncodePostBody(std::string_view postData);

// Looks for a keyword in text that arrives in pieces, keeping only the last
// keyword-length-minus-one bytes between pieces, so a body of any size is
// searched in bounded memory. Byte for byte and case-sensitive; an empty
// keyword is never found.
class TStreamSearch {
 public:
  explicit TStreamSearch(std::string keyword);
  void Feed(const char* data, size_t size);
  void Feed(std::string_view text) { Feed(text.data(), text.size()); }
  bool Found() const { return found_; }

 private:
  std::string keyword_;
  std::string tail_;
  bool found_ = false;
};
