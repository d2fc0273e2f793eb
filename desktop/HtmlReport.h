#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "UnitBaseMonitorItem.h"

// The item and the period a report covers, as the report names them.
struct TReportItem {
  std::string Name;
  int ServiceType = 0;
  std::string Host;  // as the item list shows it: a database password masked
  int32_t Interval = 0;
  TDateTime Start = 0, End = 0;
};

// "&", "<", ">" and '"' as character entities.
std::string EscapeHtml(std::string_view text);

// Six lines, each ended by CR LF, for every failed result of history, in order.
std::string FailureRows(const std::deque<TstatusInfo>& history);

// The report template with its placeholders filled (letter case ignored) from
// the item, the figures of the replayed period and its history. Only the
// template's own text is searched: a placeholder or marker inside an item
// name or a description is written as it stands. With failureDetail off,
// the template from the first "[DetailTableStart]" through the first
// "[DetailTableEnd]" after it (both exactly so written) is left out.
std::string BuildReportText(std::string_view reportTemplate, const TReportItem& item, const TItemStatistics& figures,
                            const std::deque<TstatusInfo>& history, bool failureDetail);
