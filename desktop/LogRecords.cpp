#include "LogRecords.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "TextUtils.h"
#include "UnitItemLog.h"

void TLogRecords::Add(const TstatusInfo& info) {
  uint32_t description = 0;
  size_t k = 0;
  while (k < recentCount_ && descriptions_[recent_[k]] != info.Description) ++k;
  if (k < recentCount_) {
    description = recent_[k];
  } else {
    // The index has 31 bits; a log with more distinct descriptions could
    // not be held in memory anyway.
    if (descriptions_.size() >= (size_t{1} << 31)) throw std::length_error("Too many distinct log descriptions");
    description = static_cast<uint32_t>(descriptions_.size());
    descriptions_.push_back(Store(info.Description));
    k = std::min(recentCount_, kRecentDescriptions - 1);
    recentCount_ = std::min(recentCount_ + 1, kRecentDescriptions);
  }
  // The one just used moves to the front, so the oldest one drops out.
  for (; k > 0; --k) recent_[k] = recent_[k - 1];
  recent_[0] = description;
  entries_.push_back(TEntry{info.Time, info.TimeTaken, description, info.Status == StatusOK ? 0u : 1u});
}

std::string_view TLogRecords::Store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > freeBytes_) {
    // A description longer than a block gets one of its own; otherwise the
    // rest of the newest block is given up, which is less than this text.
    const size_t size = std::max(text.size(), kBlockBytes);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    char* block = blocks_.back().get();
    if (size > kBlockBytes) {
      std::memcpy(block, text.data(), text.size());
      return {block, text.size()};
    }
    free_ = block;
    freeBytes_ = size;
  }
  std::memcpy(free_, text.data(), text.size());
  const std::string_view stored(free_, text.size());
  free_ += text.size();
  freeBytes_ -= text.size();
  return stored;
}

TLogPeriod::TLogPeriod(std::shared_ptr<const TLogRecords> records, TDateTime start, TDateTime end)
    : records_(std::move(records)) {
  const size_t count = records_->Count();
  for (size_t i = 0; i < count; ++i) {
    const TDateTime time = records_->TimeAt(i);
    if (time >= start && time <= end) indexes_.push_back(static_cast<uint32_t>(i));
  }
}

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
      out_.Add(info);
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
