#include "UnitItemLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "TextUtils.h"

std::string FormatLogLine(const TstatusInfo& info) {
  std::string line = info.Status == StatusOK ? "OK" : "Error";
  line += kLogSeparator;
  line += DateTimeToStr(info.Time);
  line += kLogSeparator;
  line += std::to_string(info.TimeTaken);
  line += kLogSeparator;
  line += info.Description;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  line += "\r\n";
  return line;
}

void WriteLog(std::string_view itemName, const TstatusInfo& info) {
  const std::string line = FormatLogLine(info);
  const std::string path = GetLogFileName(itemName);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0) return;
  // One write of the whole line: with O_APPEND the kernel places it at the
  // end as one piece, even with the other program appending at the same time.
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  if (n >= 0 && static_cast<size_t>(n) < line.size()) {
    // A short write means the disk is full: take the partial line back so
    // the file holds only whole lines.
    off_t ours = ::lseek(fd, 0, SEEK_CUR);
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (ours == end && end >= n) (void)::ftruncate(fd, end - n);
  }
  ::close(fd);
}

bool ParseLogLine(std::string_view line, TstatusInfo& out) {
  std::string_view parts[3];
  std::string_view rest = line;
  for (int i = 0; i < 3; ++i) {
    size_t p = rest.find(kLogSeparator);
    if (p == std::string_view::npos) {
      parts[i] = rest;
      rest = {};
      for (int k = i + 1; k < 3; ++k) parts[k] = {};
      break;
    }
    parts[i] = rest.substr(0, p);
    rest = rest.substr(p + kLogSeparator.size());
  }
  TstatusInfo info;
  info.Status = SameTextAscii(Trim(parts[0]), "OK") ? StatusOK : StatusError;
  if (!TryStrToDateTime(Trim(parts[1]), info.Time)) return false;
  std::string taken = Trim(parts[2]);
  uint64_t v = 0;
  bool digits = !taken.empty();
  for (char c : taken) {
    if (c < '0' || c > '9' || v > 0xFFFFFFFFull) {
      digits = false;
      break;
    }
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  info.TimeTaken = (digits && v <= 0xFFFFFFFFull) ? static_cast<uint32_t>(v) : 0;
  info.Description = Trim(rest);
  out = std::move(info);
  return true;
}
