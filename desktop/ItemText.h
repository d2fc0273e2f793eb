#pragma once

#include <QString>
#include <array>
#include <string>
#include <string_view>

#include "DateTimeText.h"

class TbaseMonitorItem;
struct TItemStatistics;

// Engine text is bytes in the locale's encoding; widgets take QString.
QString ToQ(std::string_view bytes);
std::string FromQ(const QString& text);

// "HTTP", "HTTPS", "FTP", "SMTP", "POP3", "PING", "DNS" or "Database"; empty
// for a code outside 0 to 7.
QString ServiceTypeName(int serviceType);

// A connection string with the value of its Password or Pwd attribute (any
// letter case) replaced by asterisks, braced values included.
std::string MaskConnectionPassword(std::string_view connectionString);
// What the list and its tool tips show as an item's target: the host, or the
// masked connection string of a database item.
std::string TargetText(const TbaseMonitorItem& item);
// The row's tool tip: a prefix by service type, then TargetText.
QString TargetHint(const TbaseMonitorItem& item);

// The server part of a host: a leading "http://" and then "https://" (any
// letter case) dropped, and everything from the first "/" on.
std::string HostServerName(std::string_view host);

// v with the given number of decimals, at least one digit before the
// regional decimal separator.
QString FormatFixed(double v, int decimals);
// "0.0000" followed by "%".
QString FormatFailRate(double failRate);
// "hh: nn: ss", preceded by the whole days and "Day(s) " when there are any.
QString FormatRunningTime(double days);
// The nine figures as the status panel and the report write them: start,
// elapsed time, last, average, shortest and longest time taken, checks,
// failures and failure rate.
std::array<QString, 9> StatisticTexts(const TItemStatistics& stats);

// Reads a time of day as the machine's time settings write it: "14:00",
// "14:00:00", "2:00pm", "2:00 PM", "0". Throws std::runtime_error with
// "'<text>' is not a valid time" otherwise.
TDateTime StrToTimeOfDay(std::string_view text);
bool TryStrToTimeOfDay(std::string_view text, TDateTime& out);
