/*
 * Turns monitor items and their figures into the text shown in the lists, tool tips and status
 * panel, and parses typed times of day. Byte strings cross into Qt through the local 8-bit
 * encoding. Connection strings of database items are masked before display. Numbers go through
 * std::to_chars, and the regional decimal separator is put in afterwards. StrToTimeOfDay wraps the
 * parser and turns its failure into an exception.
 */
#include "ItemText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "TextUtils.h"
#include "UnitBaseMonitorItem.h"

QString ToQ(std::string_view bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FromQ(const QString& text) { return text.toLocal8Bit().toStdString(); }

QString ServiceTypeName(int serviceType) {
  static const std::array<const char*, 8> names = {"HTTP", "HTTPS", "FTP", "SMTP", "POP3", "PING", "DNS", "Database"};
  if (serviceType < 0 || serviceType >= static_cast<int>(names.size())) return {};
  return QString::fromLatin1(names[static_cast<size_t>(serviceType)]);
}

std::string MaskConnectionPassword(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    // One attribute: name "=" value, ended by ";" outside braces.
    const size_t eq = s.find('=', pos);
    const size_t semi = s.find(';', pos);
    // A piece with no "=" before its ";" is copied as it stands, ";" included, so the separators
    // between attributes come through unchanged.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      const size_t end = semi == std::string_view::npos ? s.size() : semi + 1;
      out.append(s.substr(pos, end - pos));
      pos = end;
      continue;
    }
    size_t valueEnd = eq + 1;
    while (valueEnd < s.size() && std::isspace(static_cast<unsigned char>(s[valueEnd]))) ++valueEnd;
    // Blanks may come before the brace. Example: "Pwd={a;b}}c};User=u" keeps the ";" and the
    // escaped "}}" inside the value, which ends at the next single "}", and becomes
    // "Pwd=******;User=u".
    if (valueEnd < s.size() && s[valueEnd] == '{') {
      // A braced value runs to its closing brace; "}}" stands for one brace.
      ++valueEnd;
      while (valueEnd < s.size()) {
        if (s[valueEnd] == '}') {
          if (valueEnd + 1 < s.size() && s[valueEnd + 1] == '}') {
            valueEnd += 2;
            continue;
          }
          ++valueEnd;
          break;
        }
        ++valueEnd;
      }
    }
    valueEnd = s.find(';', valueEnd);
    if (valueEnd == std::string_view::npos) valueEnd = s.size();
    // The name is trimmed before the case-blind match, so " pwd " is masked too.
    const std::string name = Trim(s.substr(pos, eq - pos));
    out.append(s.substr(pos, eq + 1 - pos));
    if (SameTextAscii(name, "Password") || SameTextAscii(name, "Pwd")) {
      // An empty value gets no asterisks, so "Pwd=;" comes out unchanged.
      if (valueEnd > eq + 1) out.append("******");
    } else {
      out.append(s.substr(eq + 1, valueEnd - eq - 1));
    }
    pos = valueEnd;
  }
  return out;
}

std::string TargetText(const TbaseMonitorItem& item) {
  // Code 7 is the one ServiceTypeName calls "Database".
  return item.ServiceType == 7 ? MaskConnectionPassword(item.Host) : item.Host;
}

QString TargetHint(const TbaseMonitorItem& item) {
  const char* prefix = "";
  switch (item.ServiceType) {
    case 0:
    case 1: prefix = "URL: "; break;
    case 2:
    case 3:
    case 4: prefix = "Server: "; break;
    case 5: prefix = "Target: "; break;
    case 6: prefix = "DNS Server: "; break;
    case 7: prefix = "Connection String: "; break;
    default: break;
  }
  return QString::fromLatin1(prefix) + ToQ(TargetText(item));
}

std::string HostServerName(std::string_view host) {
  std::string_view rest = host;
  if (rest.size() >= 7 && SameTextAscii(rest.substr(0, 7), "HTTP://")) rest.remove_prefix(7);
  if (rest.size() >= 8 && SameTextAscii(rest.substr(0, 8), "HTTPS://")) rest.remove_prefix(8);
  const size_t slash = rest.find('/');
  if (slash != std::string_view::npos) rest = rest.substr(0, slash);
  return std::string(rest);
}

QString FormatFixed(double v, int decimals) {
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
  // to_chars fails only when the text does not fit the 64-byte buffer; in that case "0" is shown.
  std::string text = ec == std::errc() ? std::string(buf.data(), end) : std::string("0");
  const size_t dot = text.find('.');
  if (dot != std::string::npos) text[dot] = RegionalFormats().DecimalSeparator;
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString FormatFailRate(double failRate) { return FormatFixed(failRate, 4) + QLatin1Char('%'); }

QString FormatRunningTime(double days) {
  // Negative values and NaN both count as zero days, because the comparison is false for NaN.
  if (!(days > 0)) days = 0;
  const double whole = std::floor(days);
  int64_t ms = std::llround((days - whole) * 86400000.0);
  // Rounding can reach a full day (0.999999999 days gives 86400000 ms); the cap shows 23: 59: 59
  // instead of 24: 00: 00. Example: 1.5 days gives "1Day(s) 12: 00: 00".
  ms = std::min<int64_t>(ms, 86400000 - 1);
  const int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60;
  const QString time = QStringLiteral("%1: %2: %3")
                           .arg(h, 2, 10, QLatin1Char('0'))
                           .arg(m, 2, 10, QLatin1Char('0'))
                           .arg(s, 2, 10, QLatin1Char('0'));
  if (whole > 0) return QString::number(static_cast<qlonglong>(whole)) + QStringLiteral("Day(s) ") + time;
  return time;
}

std::array<QString, 9> StatisticTexts(const TItemStatistics& st) {
  const QString ms = QStringLiteral(" (ms)");
  return {ToQ(DateTimeToStr(st.StartTime)),
          FormatRunningTime(st.RunningTime),
          QString::number(st.LastTimeTaken) + ms,
          FormatFixed(st.AvgTimeTaken, 2) + ms,
          QString::number(st.MinTimeTaken) + ms,
          QString::number(st.MaxTimeTaken) + ms,
          QString::number(st.CheckCount),
          QString::number(st.FailCount),
          FormatFailRate(st.FailRate)};
}

bool TryStrToTimeOfDay(std::string_view text, TDateTime& out) {
  std::string s = Trim(text);
  // An am/pm suffix, with or without a blank before it.
  int meridiem = 0;  // 0 none, 1 am, 2 pm
  if (s.size() >= 2) {
    const std::string tail = UpperAscii(s.substr(s.size() - 2));
    if (tail == "AM" || tail == "PM") {
      meridiem = tail == "AM" ? 1 : 2;
      s = Trim(s.substr(0, s.size() - 2));
    }
  }
  if (s.empty()) return false;
  std::array<int, 3> parts{0, 0, 0};
  size_t count = 0;
  size_t pos = 0;
  for (;;) {
    if (count == parts.size()) return false;
    size_t end = pos;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
    // Each field has one or two digits, and there are at most three fields, separated by ":" or
    // "."; a trailing separator leaves an empty field and fails. Missing fields stay 0.
    if (end == pos || end - pos > 2) return false;
    std::from_chars(s.data() + pos, s.data() + end, parts[count]);
    ++count;
    if (end == s.size()) break;
    if (s[end] != ':' && s[end] != '.') return false;
    pos = end + 1;
  }
  int hour = parts[0];
  const int minute = parts[1], second = parts[2];
  if (minute > 59 || second > 59) return false;
  if (meridiem != 0) {
    if (hour < 1 || hour > 12) return false;
    if (meridiem == 1 && hour == 12) hour = 0;
    // 12am becomes hour 0 and 12pm stays 12. Example: "2:30 PM" gives 14:30:00, stored as 52200 /
    // 86400 ≈ 0.6042 of a day.
    if (meridiem == 2 && hour != 12) hour += 12;
  }
  if (hour > 23) return false;
  out = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return true;
}

TDateTime StrToTimeOfDay(std::string_view text) {
  TDateTime t = 0;
  if (!TryStrToTimeOfDay(text, t)) throw std::runtime_error("'" + std::string(text) + "' is not a valid time");
  return t;
}
