#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The line that closes each data file's block in a configuration backup.
inline constexpr std::string_view kBackupSeparator = "###############################";

// A backup of the data files (items, options, templates, in this order): the
// title line, then for each file its lines and a separator line. Lines are
// copied byte for byte; every line, the last included, ends with CR LF.
std::string BuildBackup(std::string_view title, const std::vector<std::string>& fileTexts);

enum class TBackupCheck {
  Valid,
  Empty,              // no line at all
  WrongTitle,         // the first line is not exactly the title
  TooManySeparators,  // more separators than data files: the blocks cannot be told apart
};

struct TBackupContent {
  TBackupCheck Check = TBackupCheck::Valid;
  // The text of every block that a separator closed, in order, each line
  // ended by CR LF; an empty block is an empty text. Fewer than fileCount
  // when the backup has fewer separators. Empty unless Check is Valid.
  std::vector<std::string> Blocks;
};

// Reads a backup as BuildBackup writes it. Lines after the last separator
// are ignored. A data file holding a separator line of its own would shift
// every later block into the wrong file; the extra separator that this
// leaves is refused as a whole, so nothing is restored from such a file.
TBackupContent ParseBackup(std::string_view backupText, std::string_view title, size_t fileCount = 3);
