#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A date-time counts days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

TDateTime EncodeDateTime(const TDateTimeParts& p);
TDateTimeParts DecodeDateTime(TDateTime t);
TDateTime Now();
// Whole days of t, and the time of day of t as a fraction.
TDateTime DateOf(TDateTime t);
TDateTime TimeOf(TDateTime t);
// Milliseconds since midnight, rounded to the nearest millisecond.
int64_t MillisecondOfDay(TDateTime t);

// Default date-time text: the short date, a space and the long time of the
// regional settings (LC_TIME); the space and the time are left out at exactly
// midnight.
std::string DateTimeToStr(TDateTime t);
std::string DateToStr(TDateTime t);
std::string TimeToStr(TDateTime t);
// Reads default date-time text; the time part may be missing (midnight).
bool TryStrToDateTime(std::string_view text, TDateTime& out);

// Floats in general format with up to 15 significant digits and the regional
// decimal separator (LC_NUMERIC).
std::string FloatToStr(double v);
bool TryStrToFloat(std::string_view text, double& out);

// The regional formats in strftime notation, read once from the environment's
// locale. Tests and the desktop may set them explicitly.
struct TRegionalFormats {
  std::string ShortDate;  // e.g. "%m/%d/%y"
  std::string LongTime;   // e.g. "%H:%M:%S"
  char DecimalSeparator = '.';
};
TRegionalFormats RegionalFormats();
void SetRegionalFormats(const TRegionalFormats& f);
// Reads the formats again from LC_ALL / LC_TIME / LC_NUMERIC / LANG.
void ReloadRegionalFormats();
