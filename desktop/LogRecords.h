#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "UnitBaseMonitorItem.h"

// An item's log read back as results, in file order. A long log holds a
// million results, so they are kept compact: 16 bytes each, and a
// description that repeats one of the last few distinct ones (as a run of
// "HTTP/1.1 200 OK" broken by an occasional failure does) is stored once.
class TLogRecords {
 public:
  void Add(const TstatusInfo& info);
  void Clear();
  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  TDateTime TimeAt(size_t i) const { return entries_[i].Time; }
  uint8_t StatusAt(size_t i) const { return entries_[i].Error ? StatusError : StatusOK; }
  TstatusInfo At(size_t i) const;

  // Lines that were not blank and whose time could not be read; the first
  // one's number counts from 1 (0 when none was skipped).
  size_t SkippedLines = 0;
  size_t FirstSkippedLine = 0;

 private:
  struct TEntry {
    TDateTime Time;
    uint32_t TimeTaken;
    uint32_t Description : 31;  // index into descriptions_
    uint32_t Error : 1;
  };
  static_assert(sizeof(TEntry) == 16);
  static constexpr size_t kRecentDescriptions = 4;

  std::deque<TEntry> entries_;
  std::deque<std::string> descriptions_;
  std::array<uint32_t, kRecentDescriptions> recent_{};  // the last distinct descriptions added
  size_t recentCount_ = 0;
};

// Reads the log file line by line (CR, LF or CR LF) with ParseLogLine,
// holding only one block of the file at a time. Blank lines are ignored.
// Throws std::runtime_error naming the path when the file cannot be read.
TLogRecords ReadLogRecords(const std::string& path);
