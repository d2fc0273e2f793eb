#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include "UnitBaseMonitorItem.h"

// Check results in order, oldest first, as the status panel's chart and
// lists read them. They share one source rather than copy it: the history
// window shows a period of a log that can hold a million results.
class TResultSource {
 public:
  virtual ~TResultSource() = default;
  virtual size_t Count() const = 0;
  virtual TDateTime TimeAt(size_t i) const = 0;
  virtual uint8_t StatusAt(size_t i) const = 0;
  virtual uint32_t TimeTakenAt(size_t i) const = 0;
  virtual std::string_view DescriptionAt(size_t i) const = 0;

  TstatusInfo At(size_t i) const {
    return TstatusInfo{TimeAt(i), StatusAt(i), TimeTakenAt(i), std::string(DescriptionAt(i))};
  }
};

using TSharedResults = std::shared_ptr<const TResultSource>;

// An item's own history, taken over.
class THistoryResults final : public TResultSource {
 public:
  explicit THistoryResults(std::deque<TstatusInfo> history) : history_(std::move(history)) {}
  size_t Count() const override { return history_.size(); }
  TDateTime TimeAt(size_t i) const override { return history_[i].Time; }
  uint8_t StatusAt(size_t i) const override { return history_[i].Status; }
  uint32_t TimeTakenAt(size_t i) const override { return history_[i].TimeTaken; }
  std::string_view DescriptionAt(size_t i) const override { return history_[i].Description; }

 private:
  std::deque<TstatusInfo> history_;
};
