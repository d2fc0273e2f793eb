#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ResultSource.h"

// An item's log read back as results, in file order. A long log holds a
// million results, so they are kept compact: 16 bytes each, descriptions
// packed one after another in large blocks, and a description that repeats
// one of the last few distinct ones (as a run of "HTTP/1.1 200 OK" broken by
// an occasional failure does) stored once.
class TLogRecords final : public TResultSource {
 public:
  void Add(const TstatusInfo& info);
  bool Empty() const { return entries_.empty(); }
  size_t Count() const override { return entries_.size(); }
  TDateTime TimeAt(size_t i) const override { return entries_[i].Time; }
  uint8_t StatusAt(size_t i) const override { return entries_[i].Error ? StatusError : StatusOK; }
  uint32_t TimeTakenAt(size_t i) const override { return entries_[i].TimeTaken; }
  std::string_view DescriptionAt(size_t i) const override { return descriptions_[entries_[i].Description]; }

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
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  std::string_view Store(std::string_view text);

  std::deque<TEntry> entries_;
  std::deque<std::string_view> descriptions_;  // into blocks_
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the newest full-size block
  size_t freeBytes_ = 0;
  std::array<uint32_t, kRecentDescriptions> recent_{};  // the last distinct descriptions, newest first
  size_t recentCount_ = 0;
};

// The records of a log whose time lies within a period, in file order.
class TLogPeriod final : public TResultSource {
 public:
  TLogPeriod(std::shared_ptr<const TLogRecords> records, TDateTime start, TDateTime end);
  size_t Count() const override { return indexes_.size(); }
  TDateTime TimeAt(size_t i) const override { return records_->TimeAt(indexes_[i]); }
  uint8_t StatusAt(size_t i) const override { return records_->StatusAt(indexes_[i]); }
  uint32_t TimeTakenAt(size_t i) const override { return records_->TimeTakenAt(indexes_[i]); }
  std::string_view DescriptionAt(size_t i) const override { return records_->DescriptionAt(indexes_[i]); }

 private:
  std::shared_ptr<const TLogRecords> records_;
  std::vector<uint32_t> indexes_;  // into *records_
};

// Reads the log file line by line (CR, LF or CR LF) with ParseLogLine,
// holding only one block of the file at a time. Blank lines are ignored.
// Throws std::runtime_error naming the path when the file cannot be read.
TLogRecords ReadLogRecords(const std::string& path);
