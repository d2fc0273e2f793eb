#include "LogRecords.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "TextUtils.h"
#include "UnitItemLog.h"

namespace {

class TLogReader {
 public:
  explicit TLogReader(TLogRecords& out) : out_(out) {}

  void Line(std::string_view line) {
    ++number_;
    size_t b = 0;
    while (b < line.size() && static_cast<unsigned char>(line[b]) <= 32) ++b;
    if (b == line.size()) return;
    TstatusInfo info;
    if (ParseLogLine(line, info)) {
      out_.Records.push_back(std::move(info));
    } else if (out_.SkippedLines++ == 0) {
      out_.FirstSkippedLine = number_;
    }
  }

 private:
  TLogRecords& out_;
  size_t number_ = 0;
};

std::runtime_error ReadError(const std::string& path, int error) {
  return std::runtime_error("Cannot read the log file " + path + ": " + std::strerror(error));
}

}  // namespace

TLogRecords ReadLogRecords(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ReadError(path, errno);
  TLogRecords records;
  TLogReader reader(records);
  constexpr size_t kBlock = 1 << 20;
  std::string pending;  // the start of a line that the next block ends
  std::string block(kBlock, '\0');
  bool skipLf = false;  // the previous block ended in CR: a leading LF belongs to it
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw ReadError(path, error);
    }
    if (n == 0) break;
    std::string_view data(block.data(), static_cast<size_t>(n));
    if (skipLf && data.front() == '\n') data.remove_prefix(1);
    skipLf = false;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
      const char c = data[i];
      if (c != '\r' && c != '\n') continue;
      if (pending.empty()) {
        reader.Line(data.substr(start, i - start));
      } else {
        pending.append(data.substr(start, i - start));
        reader.Line(pending);
        pending.clear();
      }
      if (c == '\r') {
        if (i + 1 < data.size()) {
          if (data[i + 1] == '\n') ++i;
        } else {
          skipLf = true;
        }
      }
      start = i + 1;
    }
    pending.append(data.substr(start));
  }
  ::close(fd);
  if (!pending.empty()) reader.Line(pending);
  return records;
}
