/*
 * Converts between TDateTime values, a double counting days from 1899-12-30 with the time of day
 * as its fraction, and calendar parts, and formats and parses dates, times and floats by the
 * locale's patterns. One process-wide RegionalState, loaded from the environment's locale on first
 * use, holds the date and time patterns, the decimal separator and the month, weekday and AM/PM
 * names; its mutex guards loading and every format or parse. Format and Parse interpret a subset
 * of strftime conversions by hand with those names, so the global setlocale plays no part.
 * SetRegionalFormats overrides the patterns until ReloadRegionalFormats rereads the locale.
 */
#include "DateTimeText.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

namespace {

struct RegionalState {
  std::mutex Lock;
  bool Loaded = false;
  TRegionalFormats Formats;
  // Month, weekday and AM/PM names of the same locale.
  std::string MonthAbbr[12], MonthFull[12], DayAbbr[7], DayFull[7], Am, Pm;
};

RegionalState& State() {
  // A function-local static is built once even when first reached from several threads.
  static RegionalState s;
  return s;
}

void LoadFromLocale(RegionalState& s) {
  // The empty locale name takes LC_TIME and LC_NUMERIC from the environment; the C locale stands
  // in when that fails.
  locale_t loc = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  s.Formats.ShortDate = nl_langinfo_l(D_FMT, loc);
  s.Formats.LongTime = nl_langinfo_l(T_FMT, loc);
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  s.Formats.DecimalSeparator = (radix && radix[0]) ? radix[0] : '.';
  for (int i = 0; i < 12; ++i) {
    // Each name is copied into a std::string because the text nl_langinfo_l returns belongs to
    // loc, which is freed below.
    s.MonthAbbr[i] = nl_langinfo_l(ABMON_1 + i, loc);
    s.MonthFull[i] = nl_langinfo_l(MON_1 + i, loc);
  }
  for (int i = 0; i < 7; ++i) {
    s.DayAbbr[i] = nl_langinfo_l(ABDAY_1 + i, loc);
    s.DayFull[i] = nl_langinfo_l(DAY_1 + i, loc);
  }
  s.Am = nl_langinfo_l(AM_STR, loc);
  s.Pm = nl_langinfo_l(PM_STR, loc);
  // Locales without AM/PM names, common with 24-hour clocks, get these so %p can still be written
  // and read.
  if (s.Am.empty()) s.Am = "AM";
  if (s.Pm.empty()) s.Pm = "PM";
  freelocale(loc);
  s.Loaded = true;
}

// The lock is released on return; callers take it again for their own work, so the load itself
// happens only once.
RegionalState& Loaded() {
  RegionalState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  if (!s.Loaded) LoadFromLocale(s);
  return s;
}

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day last; y=2000, m=3, d=1 gives era 5, yoe 0, doy 0,
  // doe 0, and 5*146097-719468 = 11017 days.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  // The inverse of DaysFromCivil: z=0 gives era 4, doe 135080, yoe 369, doy 306, mp 10, hence day
  // 1, month 1, year 1969+1 = 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kDelphiEpochOffset = 25569;  // days from 1899-12-30 to 1970-01-01
constexpr int64_t kMsPerDay = 86400000;

// m must be 1 to 12; February gains a day in years divisible by 4 but not by 100, and in those
// divisible by 400.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

// 0 is Sunday, the order of DAY_1 to DAY_7; day 0 gives (0+4)%7 = 4, Thursday.
int WeekDay(const TDateTimeParts& p) {
  int64_t days = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day));
  int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
  return static_cast<int>(w < 0 ? w + 7 : w);
}

void AppendNum(std::string& out, int v, int width, char pad = '0') {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", v);
  std::string s(buf);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), pad);
  out += s;
}

// %E and %O modifiers are dropped, an unknown conversion is copied as written, and a lone '%' at
// the end is copied as a plain character.
void Format(std::string& out, std::string_view fmt, const TDateTimeParts& p, const RegionalState& rs) {
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%' || i + 1 >= fmt.size()) {
      out += c;
      continue;
    }
    char d = fmt[++i];
    if ((d == 'E' || d == 'O') && i + 1 < fmt.size()) d = fmt[++i];
    switch (d) {
      case 'd': AppendNum(out, p.Day, 2); break;
      case 'e': AppendNum(out, p.Day, 2, ' '); break;
      case 'm': AppendNum(out, p.Month, 2); break;
      // The double modulo keeps the two digits non-negative for negative years.
      case 'y': AppendNum(out, ((p.Year % 100) + 100) % 100, 2); break;
      case 'Y': AppendNum(out, p.Year, 1); break;
      case 'C': AppendNum(out, p.Year / 100, 2); break;
      case 'H': AppendNum(out, p.Hour, 2); break;
      case 'k': AppendNum(out, p.Hour, 2, ' '); break;
      case 'I': AppendNum(out, p.Hour % 12 == 0 ? 12 : p.Hour % 12, 2); break;
      case 'l': AppendNum(out, p.Hour % 12 == 0 ? 12 : p.Hour % 12, 2, ' '); break;
      case 'M': AppendNum(out, p.Minute, 2); break;
      case 'S': AppendNum(out, p.Second, 2); break;
      case 'p': out += p.Hour < 12 ? rs.Am : rs.Pm; break;
      case 'b': case 'h': out += rs.MonthAbbr[p.Month - 1]; break;
      case 'B': out += rs.MonthFull[p.Month - 1]; break;
      case 'a': out += rs.DayAbbr[WeekDay(p)]; break;
      case 'A': out += rs.DayFull[WeekDay(p)]; break;
      // The composite conversions expand recursively with the same parts and names.
      case 'D': Format(out, "%m/%d/%y", p, rs); break;
      case 'F': Format(out, "%Y-%m-%d", p, rs); break;
      case 'T': Format(out, "%H:%M:%S", p, rs); break;
      case 'R': Format(out, "%H:%M", p, rs); break;
      case 'r': Format(out, "%I:%M:%S %p", p, rs); break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '%': out += '%'; break;
      default: out += '%'; out += d; break;
    }
  }
}

// The date fields start at -1 so a pattern lacking them fails the range check; Hour12 and PmFlag
// are combined into Hour only after parsing.
struct ParseState {
  int Year = -1, Month = -1, Day = -1, Hour = 0, Minute = 0, Second = 0;
  int Hour12 = -1;
  int PmFlag = -1;
};

// Skips spaces, then reads at most maxDigits digits with no sign; no digit means failure with pos
// past the spaces.
bool ReadNumber(std::string_view s, size_t& pos, int maxDigits, int& out) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  size_t start = pos;
  int v = 0;
  while (pos < s.size() && pos - start < static_cast<size_t>(maxDigits) &&
         std::isdigit(static_cast<unsigned char>(s[pos]))) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  out = v;
  return true;
}

// Case-insensitive longest match: with names "Jun" and "June", the text "June" takes "June"
// whichever comes first.
bool ReadName(std::string_view s, size_t& pos, const std::string* names, int count, int& out) {
  int best = -1;
  size_t bestLen = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& n = names[i];
    if (n.empty() || n.size() <= bestLen || pos + n.size() > s.size()) continue;
    bool same = true;
    for (size_t k = 0; k < n.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(s[pos + k])) == std::tolower(static_cast<unsigned char>(n[k]));
    if (same) {
      best = i;
      bestLen = n.size();
    }
  }
  if (best < 0) return false;
  out = best;
  pos += bestLen;
  return true;
}

// Whitespace in fmt matches any run of whitespace, none included; other literal characters must
// match exactly. %C and the weekday name are read but do not change the result.
bool Parse(std::string_view s, size_t& pos, std::string_view fmt, ParseState& st, const RegionalState& rs) {
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
      continue;
    }
    if (c != '%' || i + 1 >= fmt.size()) {
      if (pos >= s.size() || s[pos] != c) return false;
      ++pos;
      continue;
    }
    char d = fmt[++i];
    if ((d == 'E' || d == 'O') && i + 1 < fmt.size()) d = fmt[++i];
    int v = 0;
    switch (d) {
      case 'd': case 'e': if (!ReadNumber(s, pos, 2, st.Day)) return false; break;
      case 'm': if (!ReadNumber(s, pos, 2, st.Month)) return false; break;
      // Two digits or fewer pivot at 69: "5" gives 2005, "70" gives 1970.
      case 'y': {
        size_t before = pos;
        if (!ReadNumber(s, pos, 4, v)) return false;
        // A four-digit year is taken as it stands even where two are expected.
        st.Year = (pos - before > 2) ? v : (v < 69 ? 2000 + v : 1900 + v);
        break;
      }
      case 'Y': if (!ReadNumber(s, pos, 4, st.Year)) return false; break;
      case 'C': if (!ReadNumber(s, pos, 2, v)) return false; break;
      case 'H': case 'k': if (!ReadNumber(s, pos, 2, st.Hour)) return false; break;
      case 'I': case 'l': if (!ReadNumber(s, pos, 2, st.Hour12)) return false; break;
      case 'M': if (!ReadNumber(s, pos, 2, st.Minute)) return false; break;
      case 'S': if (!ReadNumber(s, pos, 2, st.Second)) return false; break;
      case 'p': {
        const std::string names[2] = {rs.Am, rs.Pm};
        if (!ReadName(s, pos, names, 2, st.PmFlag)) return false;
        break;
      }
      case 'b': case 'h': case 'B': {
        int m = -1;
        if (!ReadName(s, pos, rs.MonthFull, 12, m) && !ReadName(s, pos, rs.MonthAbbr, 12, m)) return false;
        st.Month = m + 1;
        break;
      }
      case 'a': case 'A': {
        int w = -1;
        if (!ReadName(s, pos, rs.DayFull, 7, w) && !ReadName(s, pos, rs.DayAbbr, 7, w)) return false;
        break;
      }
      case 'D': if (!Parse(s, pos, "%m/%d/%y", st, rs)) return false; break;
      case 'F': if (!Parse(s, pos, "%Y-%m-%d", st, rs)) return false; break;
      case 'T': if (!Parse(s, pos, "%H:%M:%S", st, rs)) return false; break;
      case 'R': if (!Parse(s, pos, "%H:%M", st, rs)) return false; break;
      case 'r': if (!Parse(s, pos, "%I:%M:%S %p", st, rs)) return false; break;
      case 'n': case 't':
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
        break;
      case '%': if (pos >= s.size() || s[pos] != '%') return false; ++pos; break;
      // A conversion Parse does not know fails the whole parse rather than being skipped.
      default: return false;
    }
  }
  return true;
}

}  // namespace

// No range check here; callers pass valid parts. Midnight of day 0 after 1970 is 25569.0 and noon
// 25569.5.
TDateTime EncodeDateTime(const TDateTimeParts& p) {
  int64_t days = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) + kDelphiEpochOffset;
  int64_t ms = ((static_cast<int64_t>(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
  return static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay;
}

TDateTimeParts DecodeDateTime(TDateTime t) {
  TDateTimeParts p;
  // Non-finite or huge values give default parts instead of overflowing the millisecond count.
  if (!std::isfinite(t) || std::fabs(t) > 3.0e6) return p;
  int64_t total = std::llround(t * kMsPerDay);
  int64_t days = total / kMsPerDay;
  int64_t ms = total % kMsPerDay;
  // Floors toward earlier days: -0.25 gives total -21600000, which becomes ms 64800000 on day -1,
  // 18:00 the day before 1899-12-30.
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  CivilFromDays(days - kDelphiEpochOffset, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Millisecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm lt {};
  // The seconds and the milliseconds come from one clock reading, so they never belong to
  // different seconds.
  localtime_r(&secs, &lt);
  TDateTimeParts p{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                   static_cast<int>(ms % 1000)};
  return EncodeDateTime(p);
}

int64_t MillisecondOfDay(TDateTime t) {
  TDateTimeParts p = DecodeDateTime(t);
  return ((static_cast<int64_t>(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
}

TDateTime DateOf(TDateTime t) {
  TDateTimeParts p = DecodeDateTime(t);
  p.Hour = p.Minute = p.Second = p.Millisecond = 0;
  return EncodeDateTime(p);
}

// The fraction is always in [0, 1): for -0.25 it is 0.75.
TDateTime TimeOf(TDateTime t) { return static_cast<double>(MillisecondOfDay(t)) / kMsPerDay; }

std::string DateToStr(TDateTime t) {
  RegionalState& rs = Loaded();
  std::lock_guard<std::mutex> g(rs.Lock);
  std::string out;
  Format(out, rs.Formats.ShortDate, DecodeDateTime(t), rs);
  return out;
}

std::string TimeToStr(TDateTime t) {
  RegionalState& rs = Loaded();
  std::lock_guard<std::mutex> g(rs.Lock);
  std::string out;
  Format(out, rs.Formats.LongTime, DecodeDateTime(t), rs);
  return out;
}

std::string DateTimeToStr(TDateTime t) {
  RegionalState& rs = Loaded();
  std::lock_guard<std::mutex> g(rs.Lock);
  TDateTimeParts p = DecodeDateTime(t);
  std::string out;
  Format(out, rs.Formats.ShortDate, p, rs);
  // A time of exactly midnight is left out, giving the date alone.
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0) {
    out += ' ';
    Format(out, rs.Formats.LongTime, p, rs);
  }
  return out;
}

bool TryStrToDateTime(std::string_view text, TDateTime& out) {
  RegionalState& rs = Loaded();
  std::lock_guard<std::mutex> g(rs.Lock);
  // Bytes up to 32, spaces and control characters, are trimmed from both ends.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  std::string_view s = text.substr(b, e - b);
  if (s.empty()) return false;

  ParseState st;
  size_t pos = 0;
  // The date is required; the time part is read only when text remains after it, and nothing may
  // follow it.
  if (!Parse(s, pos, rs.Formats.ShortDate, st, rs)) return false;
  while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  if (pos < s.size()) {
    if (!Parse(s, pos, rs.Formats.LongTime, st, rs)) return false;
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos != s.size()) return false;
  }
  if (st.Hour12 >= 0) {
    if (st.Hour12 < 1 || st.Hour12 > 12) return false;
    // 12 AM becomes 0 and 12 PM 12, 1 PM 13; without %p PmFlag stays -1 and the hour counts as AM.
    st.Hour = st.Hour12 % 12 + (st.PmFlag == 1 ? 12 : 0);
  }
  if (st.Year < 1 || st.Year > 9999 || st.Month < 1 || st.Month > 12 || st.Day < 1 ||
      st.Day > DaysInMonth(st.Year, st.Month) || st.Hour > 23 || st.Minute > 59 || st.Second > 59)
    return false;
  // Milliseconds are always 0; neither pattern can carry them.
  out = EncodeDateTime({st.Year, st.Month, st.Day, st.Hour, st.Minute, st.Second, 0});
  return true;
}

std::string FloatToStr(double v) {
  char buf[64];
  // %.15G gives at most 15 significant digits: 0.1 gives "0.1", 1e20 "1E+20".
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s(buf);
  char sep = RegionalFormats().DecimalSeparator;
  for (char& c : s)
    if (c == '.') c = sep;
  // Keep the exponent short ("1E20", "1E-5") as the general format writes it.
  size_t epos = s.find('E');
  if (epos != std::string::npos) {
    std::string mant = s.substr(0, epos), exp = s.substr(epos + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  return s;
}

bool TryStrToFloat(std::string_view text, double& out) {
  std::string s;
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  if (b == e) return false;
  // With separator ',' the text "1,5" gives 1.5 and "1.5" is refused; with '.' a comma fails the
  // character check.
  char sep = RegionalFormats().DecimalSeparator;
  for (size_t i = b; i < e; ++i) {
    char c = text[i];
    if (c == sep) c = '.';
    else if (c == '.' && sep != '.') return false;
    // Only plain decimal notation: no hex floats, infinities or NaN.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
    s += c;
  }
  // strtod_l with the C locale reads '.' whatever the process locale; the whole text must be
  // consumed, and an overflow such as "1e999" fails the finiteness check.
  locale_t c_loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  double v = strtod_l(s.c_str(), &end, c_loc);
  freelocale(c_loc);
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

TRegionalFormats RegionalFormats() {
  RegionalState& rs = Loaded();
  std::lock_guard<std::mutex> g(rs.Lock);
  return rs.Formats;
}

void SetRegionalFormats(const TRegionalFormats& f) {
  // Loaded() marks the state loaded first, so a later lazy load cannot overwrite the override.
  RegionalState& rs = Loaded();
  std::lock_guard<std::mutex> g(rs.Lock);
  rs.Formats = f;
}

// Rereads the locale and discards any override from SetRegionalFormats.
void ReloadRegionalFormats() {
  RegionalState& rs = State();
  std::lock_guard<std::mutex> g(rs.Lock);
  LoadFromLocale(rs);
}
