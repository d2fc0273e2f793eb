// The INI store's loading of a file, and the typed reads of what it loaded.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "UnitMultiLineMemIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/halvorix-fuzz-ini-" + std::to_string(::getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TMultiLineMemIniFile ini(path);
  for (const std::string& section : ini.ReadSections()) {
    ini.ReadString(section, "Host", "");
    ini.ReadInteger(section, "Interval", 60);
    ini.ReadBool(section, "RunOnStartUp", false);
    ini.ReadFloat(section, "BlockOutStart", 0);
    ini.ReadDateTime(section, "CreateTime", 0);
  }
  // What was loaded must survive a save and a reload unchanged.
  const std::string text = ini.ToText();
  f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  TMultiLineMemIniFile again(path);
  if (again.ToText() != text) __builtin_trap();
  return 0;
}
