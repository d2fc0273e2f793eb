#include "UnitMemIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TextUtils.h"

namespace {

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

[[noreturn]] void ThrowCreateError(const std::string& path, int err) {
  throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(err));
}

void WriteAll(int fd, const std::string& data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowCreateError(path, errno);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& out) {
  std::string_view s = text;
  bool neg = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (s.size() > 2 && s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 16) {
    // Hexadecimal text gives the 32-bit pattern, so $FFFFFFFF reads as -1.
    uint32_t bits = static_cast<uint32_t>(v);
    out = neg ? -static_cast<int32_t>(bits) : static_cast<int32_t>(bits);
    return true;
  }
  if (neg ? v > 2147483648ull : v > 2147483647ull) return false;
  out = neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return true;
}

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::ifstream in(fileName_, std::ios::binary);
  if (!in) return;
  std::ostringstream buf;
  buf << in.rdbuf();
  LoadFromText(buf.str());
}

void TMemIniFile::IndexLine(Section& s, size_t lineIndex) {
  const Line& line = s.Lines[lineIndex];
  if (line.KeyLength == std::string::npos) return;
  s.KeyIndex[UpperAscii(std::string_view(line.Text).substr(0, line.KeyLength))] = lineIndex;
}

void TMemIniFile::LoadFromText(std::string_view text) {
  for (const std::string& raw : SplitLines(text)) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.push_back(Section{Trim(std::string_view(line).substr(1, line.size() - 2)), {}, {}});
      continue;
    }
    if (sections_.empty()) continue;
    Section& s = sections_.back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      s.Lines.push_back(Line{line, std::string::npos});
    } else {
      std::string key = Trim(std::string_view(line).substr(0, eq));
      std::string value = Trim(std::string_view(line).substr(eq + 1));
      s.Lines.push_back(Line{key + "=" + value, key.size()});
      IndexLine(s, s.Lines.size() - 1);
    }
  }
  RebuildSectionIndex();
}

void TMemIniFile::RebuildSectionIndex() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) sectionIndex_[UpperAscii(sections_[i].Name)] = i;
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) {
  auto it = sectionIndex_.find(UpperAscii(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

std::string TMemIniFile::RawReadString(std::string_view section, std::string_view key, std::string_view def) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Section* s = FindSection(section);
  if (!s) return std::string(def);
  auto it = s->KeyIndex.find(UpperAscii(key));
  if (it == s->KeyIndex.end()) return std::string(def);
  const Line& line = s->Lines[it->second];
  return line.Text.substr(line.KeyLength + 1);
}

void TMemIniFile::RawWriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), {}, {}});
    sectionIndex_[UpperAscii(section)] = sections_.size() - 1;
    s = &sections_.back();
  }
  Line line{std::string(key) + "=" + std::string(value), key.size()};
  auto it = s->KeyIndex.find(UpperAscii(key));
  if (it != s->KeyIndex.end()) {
    s->Lines[it->second] = std::move(line);
  } else {
    s->Lines.push_back(std::move(line));
    IndexLine(*s, s->Lines.size() - 1);
  }
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  return RawReadString(section, key, def);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  RawWriteString(section, key, value);
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  int32_t v;
  return TryStrToInt(ReadString(section, key, ""), v) ? v : def;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool def) {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

double TMemIniFile::ReadFloat(std::string_view section, std::string_view key, double def) {
  double v;
  return TryStrToFloat(ReadString(section, key, ""), v) ? v : def;
}

void TMemIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToStr(value));
}

TDateTime TMemIniFile::ReadDateTime(std::string_view section, std::string_view key, TDateTime def) {
  TDateTime v;
  return TryStrToDateTime(ReadString(section, key, ""), v) ? v : def;
}

void TMemIniFile::WriteDateTime(std::string_view section, std::string_view key, TDateTime value) {
  WriteString(section, key, DateTimeToStr(value));
}

std::vector<std::string> TMemIniFile::ReadSections() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.push_back(s.Name);
  return names;
}

bool TMemIniFile::SectionExists(std::string_view section) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return FindSection(section) != nullptr;
}

void TMemIniFile::EraseSection(std::string_view section) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto it = sectionIndex_.find(UpperAscii(section));
  if (it == sectionIndex_.end()) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // An earlier section of the same name, if any, becomes the one found.
  RebuildSectionIndex();
}

void TMemIniFile::Clear() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  sections_.clear();
  sectionIndex_.clear();
}

std::string TMemIniFile::ToText() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::string out;
  for (const Section& s : sections_) {
    out += '[';
    out += s.Name;
    out += "]\r\n";
    for (const Line& l : s.Lines) {
      out += l.Text;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

void TMemIniFile::UpdateFile() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const std::string text = ToText();
  std::string tmp = fileName_ + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) ThrowCreateError(fileName_, errno);
  try {
    // Keep the mode of the file being replaced; a new file gets 0664 less the
    // umask, so members of the data folder's group can share it.
    struct stat st {};
    mode_t mode;
    if (::stat(fileName_.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0664 & ~mask;
    }
    ::fchmod(fd, mode);
    WriteAll(fd, text, fileName_);
    if (::fsync(fd) != 0) ThrowCreateError(fileName_, errno);
    if (::close(fd) != 0) {
      fd = -1;
      ThrowCreateError(fileName_, errno);
    }
    fd = -1;
    if (::rename(tmp.c_str(), fileName_.c_str()) != 0) ThrowCreateError(fileName_, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  int dfd = ::open(DirName(fileName_).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}
