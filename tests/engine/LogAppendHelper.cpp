// Appends N log lines "<tag> <i> xxx..." to one item's log, as fast as it can.
#include <cstdlib>
#include <string>

#include "UnitItemLog.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  SetRegionalFormats({"%d.%m.%Y", "%H:%M:%S", '.'});
  const int count = std::atoi(argv[3]);
  TstatusInfo info;
  info.Time = Now();
  for (int i = 0; i < count; ++i) {
    info.Description = std::string(argv[2]) + " " + std::to_string(i) + " " + std::string(200, 'x');
    WriteLog(argv[1], info);
  }
  return 0;
}
