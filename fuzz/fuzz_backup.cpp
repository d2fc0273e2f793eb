// Reading a configuration backup from arbitrary bytes, and the write/read
// round trip of three data files cut from the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "ConfigBackup.h"
#include "TextUtils.h"

namespace {

constexpr std::string_view kTitle = "Tovrin Website Monitor";

// A data file as the backup carries it back: its lines, each ended by CR LF.
std::string AsRestored(const std::string& text) {
  std::string out;
  for (const std::string& line : SplitLines(text)) out += line + "\r\n";
  return out;
}

bool HoldsSeparatorLine(const std::string& text) {
  for (const std::string& line : SplitLines(text))
    if (line == kBackupSeparator) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TBackupContent read = ParseBackup(text, kTitle);
  if (read.Check != TBackupCheck::Valid && !read.Blocks.empty()) __builtin_trap();
  if (read.Blocks.size() > 3) __builtin_trap();

  const std::vector<std::string> files{text.substr(0, size / 3), text.substr(size / 3, size / 3),
                                       text.substr(2 * (size / 3))};
  bool separatorInside = false;
  for (const std::string& f : files) separatorInside = separatorInside || HoldsSeparatorLine(f);
  const TBackupContent back = ParseBackup(BuildBackup(kTitle, files), kTitle);
  if (separatorInside) {
    if (back.Check != TBackupCheck::TooManySeparators) __builtin_trap();
    return 0;
  }
  if (back.Check != TBackupCheck::Valid || back.Blocks.size() != 3) __builtin_trap();
  for (size_t i = 0; i < 3; ++i)
    if (back.Blocks[i] != AsRestored(files[i])) __builtin_trap();
  return 0;
}
