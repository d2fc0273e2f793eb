/*
 * Tests EncodePostBody, which turns name=value lines into a form body, and TStreamSearch, which
 * looks for a keyword in text fed in pieces.
 */
#include <gtest/gtest.h>

#include "HttpText.h"

TEST(PostBody, EncodesValuesOnlyAndJoinsTrimmedLines) {
  const struct {
    std::string data, body;
  } cases[] = {
      {"a=1 2\r\nb=x", "a=1%202&b=x"},
      {"", ""},
      {"single=v", "single=v"},
      {"no equals sign", "no equals sign"},
      {"k=", "k="},
      {"x=a=b&c+d", "x=a=b&c+d"},
      {"v=#%*<>[]~", "v=%23%25%2A%3C%3E%5B%5D~"},
      {"v=\t\x7f\x80\x81\xff", "v=%09\x7f\x80%81%FF"},
      {"na me=1", "na me=1"},
      {"  a=1\r\n\r\nb=2  \r\n\r\n", "a=1&&b=2%20%20"},
      {"a=1\nb=2\rc=3", "a=1&b=2&c=3"},
  };
  // Per the cases, names, '=', '&' and '+' stay as they are while values are escaped, and lines
  // without '=' pass unchanged. Leading spaces and trailing blank lines drop, an inner blank line
  // leaves an empty field (&&), and trailing spaces in a value become %20.
  for (const auto& c : cases) EXPECT_EQ(EncodePostBody(c.data), c.body) << c.data;
}

TEST(StreamSearch, FindsKeywordAcrossAnySplitOfTheText) {
  const std::string text = "xx<html>Welcome to the \xe9t\xe9 page</html>yy";
  for (const std::string keyword : {"Welcome", "\xe9t\xe9", "xx<", "l>yy", "e"}) {
    for (size_t a = 0; a <= text.size(); ++a) {
      // Every first split point paired with every third second split point, plus the
      // byte-at-a-time feed below, covers matches that span two or three pieces.
      for (size_t b = a; b <= text.size(); b += 3) {
        TStreamSearch s(keyword);
        s.Feed(text.substr(0, a));
        s.Feed(text.substr(a, b - a));
        s.Feed(text.substr(b));
        ASSERT_TRUE(s.Found()) << keyword << " split at " << a << "," << b;
      }
    }
    TStreamSearch bytewise(keyword);
    for (char c : text) bytewise.Feed(&c, 1);
    EXPECT_TRUE(bytewise.Found()) << keyword;
  }
}

TEST(StreamSearch, MatchesOnlyWholeKeywordsByteForByte) {
  const struct {
    std::string keyword;
    std::vector<std::string> pieces;
    bool found;
  } cases[] = {
      {"welcome", {"Wel", "come"}, false},   // case counts
      {"Welcome", {"Welc", "xome"}, false},  // a prefix alone is no match
      {"Welcome", {"Wel", "co", "me!"}, true},
      {"abcabd", {"abcab", "cabd"}, true},   // the match starts inside the kept tail
      {"abcabd", {"abcab", "d"}, true},
      {"", {"anything", ""}, false},         // an empty keyword is never found
  };
  for (const auto& c : cases) {
    // For abcabd, the pieces abcab and cabd make abcabcabd; the match starts at the fourth byte,
    // inside the tail kept from the first piece.
    TStreamSearch s(c.keyword);
    for (const auto& p : c.pieces) s.Feed(p);
    EXPECT_EQ(s.Found(), c.found) << c.keyword;
  }
}
