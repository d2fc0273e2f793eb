#pragma once

#include <string>
#include <string_view>

#include "UnitBaseMonitorItem.h"

inline constexpr std::string_view kLogSeparator = " -- ";

// "OK|Error -- <time> -- <ms> -- <description>" with CR and LF of the
// description turned into spaces, ended by CR LF.
std::string FormatLogLine(const TstatusInfo& info);

// Appends the line to the item's log with a single write on a file opened
// for appending, so that lines written by several processes never mix. Any
// failure is ignored: the line is lost and monitoring goes on.
void WriteLog(std::string_view itemName, const TstatusInfo& info);

// Reads one log line back. False when its time cannot be read.
bool ParseLogLine(std::string_view line, TstatusInfo& out);
