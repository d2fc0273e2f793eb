#pragma once

#include "DateTimeText.h"

// Keeps the regional formats a test sets from leaking into the next test:
// puts back the formats that were in force when it was made.
class ScopedRegionalFormats {
 public:
  ScopedRegionalFormats() : saved_(RegionalFormats()) {}
  explicit ScopedRegionalFormats(const TRegionalFormats& formats) : ScopedRegionalFormats() {
    SetRegionalFormats(formats);
  }
  ~ScopedRegionalFormats() { SetRegionalFormats(saved_); }
  ScopedRegionalFormats(const ScopedRegionalFormats&) = delete;
  ScopedRegionalFormats& operator=(const ScopedRegionalFormats&) = delete;

 private:
  TRegionalFormats saved_;
};
