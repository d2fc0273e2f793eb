// The log reading rule on arbitrary lines, and the write/read round trip.
#include <cstdint>
#include <string>

#include "TextUtils.h"
#include "UnitItemLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    SetRegionalFormats({"%d.%m.%Y", "%H:%M:%S", '.'});
    return true;
  }();
  (void)once;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : SplitLines(text)) {
    TstatusInfo info;
    if (!ParseLogLine(line, info)) continue;
    // A line that reads must read the same after being written again.
    TstatusInfo again;
    std::string written = FormatLogLine(info);
    written.resize(written.size() - 2);
    if (!ParseLogLine(written, again)) __builtin_trap();
    if (again.Status != info.Status || again.TimeTaken != info.TimeTaken) __builtin_trap();
  }
  return 0;
}
