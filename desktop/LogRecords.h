#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "UnitBaseMonitorItem.h"

// An item's log read back as results, in file order.
struct TLogRecords {
  std::deque<TstatusInfo> Records;
  // Lines that were not blank and whose time could not be read; the first
  // one's number counts from 1 (0 when none was skipped).
  size_t SkippedLines = 0;
  size_t FirstSkippedLine = 0;
};

// Reads the log file line by line (CR, LF or CR LF) with ParseLogLine,
// holding only one block of the file at a time. Blank lines are ignored.
// Throws std::runtime_error naming the path when the file cannot be read.
TLogRecords ReadLogRecords(const std::string& path);
