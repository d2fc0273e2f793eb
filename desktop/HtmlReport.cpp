/*
 * Fills an HTML report template. BuildReportText lists each placeholder with its value: item
 * fields, the nine statistic texts and, with failure detail on, the failure rows and blank detail
 * markers. It then walks the template once, replacing each placeholder it meets. With detail off,
 * WithoutDetailTable first cuts the detail section out. Text values pass through EscapeHtml, and
 * FailureRows builds one table row per failed result.
 */
#include "HtmlReport.h"

#include <array>
#include <utility>
#include <vector>

#include "ItemText.h"
#include "TextUtils.h"

namespace {

constexpr std::string_view kDetailTableStart = "[DetailTableStart]";
constexpr std::string_view kDetailTableEnd = "[DetailTableEnd]";
constexpr std::string_view kFailureDetail = "[FailureDetail]";

// 250 gives "250 (ms)".
std::string Ms(uint32_t value) { return std::to_string(value) + " (ms)"; }

// Cuts from the start marker through the end of the first end marker after it; unless both markers
// are found, the text is returned whole.
std::string WithoutDetailTable(std::string_view text) {
  const size_t start = text.find(kDetailTableStart);
  if (start == std::string_view::npos) return std::string(text);
  const size_t end = text.find(kDetailTableEnd, start + kDetailTableStart.size());
  if (end == std::string_view::npos) return std::string(text);
  std::string kept(text.substr(0, start));
  kept.append(text.substr(end + kDetailTableEnd.size()));
  return kept;
}

}  // namespace

// The reserve is only a start: each escaped character grows the text by three to five bytes. The
// apostrophe is left as it is.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FailureRows(const std::deque<TstatusInfo>& history) {
  constexpr std::string_view cell = "<td bgcolor=\"#FFFFFF\">";
  std::string rows;
  for (const TstatusInfo& r : history) {
    if (r.Status != StatusError) continue;
    rows += "<tr bgcolor=\"#FFFFFF\">\r\n";
    rows.append(cell).append(EscapeHtml(DateTimeToStr(r.Time))).append("</td>\r\n");
    rows.append(cell).append("<font color=red>Error</font></td>\r\n");
    rows.append(cell).append(Ms(r.TimeTaken)).append("</td>\r\n");
    rows.append(cell).append(EscapeHtml(r.Description)).append("</td>\r\n");
    rows += "</tr>\r\n";
  }
  return rows;
}

std::string BuildReportText(std::string_view reportTemplate, const TReportItem& item, const TItemStatistics& figures,
                            const std::deque<TstatusInfo>& history, bool failureDetail) {
  const std::array<QString, 9> figureTexts = StatisticTexts(figures);
  // Rows 0 to 8 of StatisticTexts feed the placeholders below in that order, so the two lists must
  // stay aligned.
  const auto figure = [&figureTexts](size_t row) { return EscapeHtml(FromQ(figureTexts[row])); };
  std::vector<std::pair<std::string_view, std::string>> values = {
      {"[Report Time]", EscapeHtml(DateTimeToStr(item.Start) + " - " + DateTimeToStr(item.End))},
      {"[ItemName]", EscapeHtml(item.Name)},
      {"[ServiceType]", EscapeHtml(FromQ(ServiceTypeName(item.ServiceType)))},
      {"[Host]", EscapeHtml(item.Host)},
      {"[Interval]", std::to_string(item.Interval) + " sec."},
      {"[MonitoringStart]", figure(0)},
      {"[ElapsedTime]", figure(1)},
      {"[LastTaken]", figure(2)},
      {"[AvgTaken]", figure(3)},
      {"[MinTaken]", figure(4)},
      {"[MaxTaken]", figure(5)},
      {"[MonitoringTimes]", figure(6)},
      {"[FailedTimes]", figure(7)},
      {"[FailureRate]", figure(8)},
  };
  // With detail on, both markers become empty text, so they vanish while the table between them
  // stays. With detail off, [FailureDetail] is not in the list and stays as written if the
  // template has it outside the cut section.
  if (failureDetail) {
    values.emplace_back(kFailureDetail, FailureRows(history));
    values.emplace_back(kDetailTableStart, std::string());
    values.emplace_back(kDetailTableEnd, std::string());
  }

  const std::string text = failureDetail ? std::string(reportTemplate) : WithoutDetailTable(reportTemplate);
  // Room for each value once, so that a long failure table is not copied
  // again and again as the report grows.
  size_t valueBytes = 0;
  for (const auto& entry : values) valueBytes += entry.second.size();
  std::string out;
  out.reserve(text.size() + valueBytes);
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('[', i);
    if (open == std::string::npos) break;
    out.append(text, i, open - i);
    i = open;
    const std::string_view rest = std::string_view(text).substr(open);
    bool replaced = false;
    // Names are tried in list order and the first match wins. A value is appended without being
    // searched again, so "[ItemName]" inside a description is not replaced; "[itemname]" in the
    // template does match, since case is ignored.
    for (const auto& [name, value] : values) {
      if (rest.size() >= name.size() && SameTextAscii(rest.substr(0, name.size()), name)) {
        out += value;
        i += name.size();
        replaced = true;
        break;
      }
    }
    // An unmatched '[' is copied and the search resumes one character on.
    if (!replaced) out += text[i++];
  }
  out.append(text, i, std::string::npos);
  return out;
}
