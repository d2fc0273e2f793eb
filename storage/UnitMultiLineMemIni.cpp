/*
 * Maps values to and from their stored form: writing normalises line breaks and turns each CR LF
 * into the marker, and reading reverses that, defaults included.
 */
#include "UnitMultiLineMemIni.h"

#include "TextUtils.h"

std::string TMultiLineMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  std::string stored = RawReadString(section, key, def);
  return NormaliseLineBreaks(ReplaceAll(stored, kReturnStringMarker, "\r\n"));
}

void TMultiLineMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  RawWriteString(section, key, ReplaceAll(NormaliseLineBreaks(value), "\r\n", kReturnStringMarker));
}
