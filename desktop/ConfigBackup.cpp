/*
 * Joins the data files into one text and splits it back. BuildBackup writes the title, then each
 * file's lines followed by a separator; ParseBackup checks the title and collects the text between
 * separators.
 */
#include "ConfigBackup.h"

#include "TextUtils.h"

namespace {

void AppendLine(std::string& text, std::string_view line) {
  text.append(line);
  text.append("\r\n");
}

}  // namespace

std::string BuildBackup(std::string_view title, const std::vector<std::string>& fileTexts) {
  std::string backup;
  AppendLine(backup, title);
  for (const std::string& file : fileTexts) {
    for (const std::string& line : SplitLines(file)) AppendLine(backup, line);
    AppendLine(backup, kBackupSeparator);
  }
  return backup;
}

TBackupContent ParseBackup(std::string_view backupText, std::string_view title, size_t fileCount) {
  TBackupContent content;
  const std::vector<std::string> lines = SplitLines(backupText);
  if (lines.empty()) {
    content.Check = TBackupCheck::Empty;
    return content;
  }
  if (lines.front() != title) {
    content.Check = TBackupCheck::WrongTitle;
    return content;
  }
  std::string block;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] != kBackupSeparator) {
      AppendLine(block, lines[i]);
      continue;
    }
    // A separator beyond fileCount is refused: with 3 files, the fourth separator clears the
    // blocks and returns.
    if (content.Blocks.size() == fileCount) {
      content.Check = TBackupCheck::TooManySeparators;
      content.Blocks.clear();
      return content;
    }
    // Lines after the last separator stay in block and are dropped on return.
    content.Blocks.push_back(std::move(block));
    block.clear();
  }
  return content;
}
