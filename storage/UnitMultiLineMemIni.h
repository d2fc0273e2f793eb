#pragma once

#include "UnitMemIni.h"

// An INI store whose values may span lines: each line break is stored as the
// marker "[ReturnString]" and turned back into CR LF on reading.
class TMultiLineMemIniFile : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
};

inline constexpr std::string_view kReturnStringMarker = "[ReturnString]";
