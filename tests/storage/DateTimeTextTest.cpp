/*
 * Checks text conversion of TDateTime values and floating-point numbers under changeable regional
 * formats. The fixture keeps a ScopedRegionalFormats member for the whole test, and each test
 * calls SetRegionalFormats with a date pattern, a time pattern and a decimal separator before
 * converting. Formatting and parsing are tested as a round trip, so DateTimeToStr output must read
 * back through TryStrToDateTime under the same formats.
 */
#include <gtest/gtest.h>

#include "DateTimeText.h"
#include "ScopedRegionalFormats.h"

namespace {

class DateTimeTextTest : public ::testing::Test {
 protected:
  ScopedRegionalFormats formats_;
};

TEST_F(DateTimeTextTest, RoundTripInSeveralRegionalFormats) {
  struct Case { const char* date; const char* time; char sep; const char* expected; } cases[] = {
      {"%m/%d/%y", "%H:%M:%S", '.', "03/05/09 14:02:11"},
      {"%d.%m.%Y", "%H:%M:%S", ',', "05.03.2009 14:02:11"},
      {"%Y-%m-%d", "%I:%M:%S %p", '.', "2009-03-05 02:02:11 PM"},
      {"%e %b %Y", "%T", '.', " 5 Mar 2009 14:02:11"},
  };
  const TDateTime t = EncodeDateTime({2009, 3, 5, 14, 2, 11, 0});
  for (const auto& c : cases) {
    SetRegionalFormats({c.date, c.time, c.sep});
    EXPECT_EQ(DateTimeToStr(t), c.expected);
    TDateTime back = 0;
    ASSERT_TRUE(TryStrToDateTime(c.expected, back)) << c.expected;
    // The value is a floating day count, so it is compared within 1e-9 days, which is under a
    // tenth of a millisecond.
    EXPECT_NEAR(back, t, 1e-9) << c.expected;
  }
}

TEST_F(DateTimeTextTest, MidnightHasNoTimeAndReadsBack) {
  SetRegionalFormats({"%d.%m.%Y", "%H:%M:%S", '.'});
  const TDateTime midnight = EncodeDateTime({2024, 2, 29, 0, 0, 0, 0});
  // An exact whole day prints as the date alone. 2024 is a leap year, so 29 February is valid
  // here.
  EXPECT_EQ(DateTimeToStr(midnight), "29.02.2024");
  TDateTime back = 0;
  ASSERT_TRUE(TryStrToDateTime("29.02.2024", back));
  EXPECT_EQ(back, midnight);
  // One millisecond after midnight is not midnight.
  EXPECT_EQ(DateTimeToStr(midnight + 1.0 / 86400000), "29.02.2024 00:00:00");
}

TEST_F(DateTimeTextTest, UnreadableText) {
  SetRegionalFormats({"%d.%m.%Y", "%H:%M:%S", '.'});
  TDateTime t = 0;
  // Rejected inputs are empty text, a nonexistent 31 February, a date in another order, hour 25,
  // and trailing text after a valid time.
  for (const char* bad : {"", "31.02.2024", "2024-01-01", "01.01.2024 25:00:00", "01.01.2024 10:00:00 x", "abc"})
    EXPECT_FALSE(TryStrToDateTime(bad, t)) << bad;
}

TEST_F(DateTimeTextTest, FloatsUseTheRegionalSeparator) {
  SetRegionalFormats({"%d.%m.%Y", "%H:%M:%S", ','});
  EXPECT_EQ(FloatToStr(45000.5), "45000,5");
  double v = 0;
  ASSERT_TRUE(TryStrToFloat("45000,5", v));
  EXPECT_DOUBLE_EQ(v, 45000.5);
  // With ',' as the separator the '.' form is refused rather than accepted, and 'nan' is not read
  // as a number.
  EXPECT_FALSE(TryStrToFloat("45000.5", v));
  EXPECT_FALSE(TryStrToFloat("nan", v));
  SetRegionalFormats({"%d.%m.%Y", "%H:%M:%S", '.'});
  // At most 15 significant digits are printed, and large values use a capital E with no plus sign
  // or leading zeros, as 1e20 shows.
  EXPECT_EQ(FloatToStr(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(FloatToStr(1e20), "1E20");
  ASSERT_TRUE(TryStrToFloat("1E20", v));
  EXPECT_DOUBLE_EQ(v, 1e20);
}

TEST(DateTimeParts, EncodeDecodeKnownDays) {
  // Day 0 is 30 December 1899, so 1 January 1970 is day 25569.
  EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0);
  EXPECT_EQ(EncodeDateTime({1970, 1, 1, 0, 0, 0, 0}), 25569);
  TDateTimeParts p = DecodeDateTime(EncodeDateTime({2000, 2, 29, 23, 59, 59, 999}));
  EXPECT_EQ(p.Year, 2000);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 23);
  EXPECT_EQ(p.Millisecond, 999);
}

}  // namespace
