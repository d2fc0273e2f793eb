/*
 * Keeps an INI file in memory as an ordered list of sections, each an ordered list of lines, and
 * writes it back whole. Sections and keys are found through open-addressing hash indexes holding
 * positions in those lists and comparing names ignoring ASCII case; a later duplicate shadows
 * earlier ones. The constructor loads the file, reads and writes change only memory, and
 * UpdateFile replaces the file through a temporary beside it, under a recursive mutex.
 */
#include "UnitMemIni.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "TextUtils.h"

namespace {

std::string DirName(const std::string& path) {
  // Examples: "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Temporary files of saves that never finished (the process was killed in
// the middle) would pile up beside the file; those older than a minute
// cannot belong to a save still in progress.
void RemoveStaleTemporaries(const std::string& fileName) {
  const std::string dir = DirName(fileName);
  // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is used.
  const std::string prefix = fileName.substr(fileName.rfind('/') + 1) + ".tmp-";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // mkstemp replaces exactly six characters, so only names of that length and prefix are
    // candidates.
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    const std::string path = dir + "/" + std::string(name);
    struct stat st {};
    // lstat with S_ISREG leaves symbolic links and non-files alone; anything modified within the
    // last 60 seconds is kept.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 60) ::unlink(path.c_str());
  }
  ::closedir(d);
}

[[noreturn]] void ThrowCreateError(const std::string& path, int err) {
  throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(err));
}

void WriteAll(int fd, const std::string& data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    // write may store fewer bytes than asked, so the loop resumes where it stopped; an interrupted
    // call is retried and any other error throws.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowCreateError(path, errno);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Accepts an optional sign, then decimal digits or hexadecimal digits after "0x", "0X" or "$";
// blanks, other characters or no digits give false.
bool TryStrToInt(std::string_view text, int32_t& out) {
  std::string_view s = text;
  bool neg = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  int base = 10;
  // The length tests require a character after "0x"; "0x" alone stays decimal and then fails on
  // the x.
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
    // Checked after every digit, so the 64-bit accumulator cannot overflow and values beyond 32
    // bits fail.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 16) {
    // Hexadecimal text gives the 32-bit pattern, so $FFFFFFFF reads as -1.
    uint32_t bits = static_cast<uint32_t>(v);
    out = neg ? -static_cast<int32_t>(bits) : static_cast<int32_t>(bits);
    return true;
  }
  // Decimal range is -2147483648 to 2147483647; negating through int64 converts the lowest value
  // without overflow.
  if (neg ? v > 2147483648ull : v > 2147483647ull) return false;
  out = neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return true;
}

namespace {

uint32_t HashNoCase(std::string_view s) {
  // 32-bit FNV-1a with ASCII lower case folded to upper, so names that SameTextAscii calls equal
  // get equal hashes.
  uint32_t h = 2166136261u;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 32);
    h = (h ^ u) * 16777619u;
  }
  return h;
}

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Capacity starts at 16 and doubles, staying a power of two so masking with cap - 1 picks a slot;
// occupied slots are reinserted by stored hash with linear probing, without consulting names.
template <typename NameOf>
void TMemIniFile::NameIndex::Grow(NameOf) {
  std::vector<Slot> old = std::move(slots_);
  const size_t cap = old.empty() ? 16 : old.size() * 2;
  slots_.assign(cap, Slot{0, 0});
  for (const Slot& o : old) {
    if (!o.Entry) continue;
    size_t pos = o.Hash & (cap - 1);
    while (slots_[pos].Entry) pos = (pos + 1) & (cap - 1);
    slots_[pos] = o;
  }
}

template <typename NameOf>
void TMemIniFile::NameIndex::Insert(std::string_view name, uint32_t entry, NameOf nameOf) {
  // Growing before the slots would be more than half full guarantees an empty slot for every probe
  // loop to stop at.
  if ((used_ + 1) * 2 > slots_.size()) Grow(nameOf);
  const uint32_t h = HashNoCase(name);
  const size_t mask = slots_.size() - 1;
  size_t pos = h & mask;
  while (slots_[pos].Entry) {
    if (slots_[pos].Hash == h && SameTextAscii(nameOf(slots_[pos].Entry - 1), name)) {
      slots_[pos].Entry = entry + 1;  // a later occurrence wins
      return;
    }
    pos = (pos + 1) & mask;
  }
  // Entry holds the list position plus one, so 0 marks an empty slot.
  slots_[pos] = Slot{h, entry + 1};
  ++used_;
}

// Returns the list position of the name, or -1 when the index is empty or the probe reaches an
// empty slot.
template <typename NameOf>
int64_t TMemIniFile::NameIndex::Find(std::string_view name, NameOf nameOf) const {
  if (slots_.empty()) return -1;
  const uint32_t h = HashNoCase(name);
  const size_t mask = slots_.size() - 1;
  size_t pos = h & mask;
  while (slots_[pos].Entry) {
    if (slots_[pos].Hash == h && SameTextAscii(nameOf(slots_[pos].Entry - 1), name)) return slots_[pos].Entry - 1;
    pos = (pos + 1) & mask;
  }
  return -1;
}

void TMemIniFile::Section::IndexLine(size_t lineIndex) {
  // Lines without '=' are kept for saving but are never found as keys.
  if (Lines[lineIndex].KeyLength == std::string::npos) return;
  Keys.Insert(Lines[lineIndex].Key(), static_cast<uint32_t>(lineIndex),
              [this](uint32_t i) { return Lines[i].Key(); });
}

int64_t TMemIniFile::Section::FindKey(std::string_view key) const {
  return Keys.Find(key, [this](uint32_t i) { return Lines[i].Key(); });
}

// A missing or unreadable file leaves an empty object without error; a read error part way keeps
// what was read.
TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  LoadFromText(text);
}

void TMemIniFile::LoadFromText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimView(text.substr(pos, end - pos));
    pos = end;
    // Steps over the break, treating CR LF as one break and a lone CR or LF as one.
    if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

    // Blank lines and ';' comments are dropped, so ToText does not write them back.
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.push_back(Section{std::string(TrimView(line.substr(1, line.size() - 2))), {}, {}});
      continue;
    }
    if (sections_.empty()) continue;
    Section& s = sections_.back();
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      s.Lines.push_back(Line{std::string(line), std::string::npos});
    } else {
      std::string_view key = TrimView(line.substr(0, eq));
      std::string_view value = TrimView(line.substr(eq + 1));
      std::string joined;
      joined.reserve(key.size() + 1 + value.size());
      // Key and value are stored trimmed as key=value with KeyLength at the '=': " a = 1 " becomes
      // "a=1" with KeyLength 1.
      joined.append(key).append(1, '=').append(value);
      s.Lines.push_back(Line{std::move(joined), key.size()});
      s.IndexLine(s.Lines.size() - 1);
    }
  }
  // Built after loading so that, for repeated section names, the last one is found and earlier
  // ones are unreachable by name.
  RebuildSectionIndex();
}

void TMemIniFile::RebuildSectionIndex() {
  sectionIndex_.Clear();
  for (size_t i = 0; i < sections_.size(); ++i)
    sectionIndex_.Insert(sections_[i].Name, static_cast<uint32_t>(i),
                         [this](uint32_t k) { return std::string_view(sections_[k].Name); });
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) {
  int64_t i = sectionIndex_.Find(name, [this](uint32_t k) { return std::string_view(sections_[k].Name); });
  return i < 0 ? nullptr : &sections_[static_cast<size_t>(i)];
}

std::string TMemIniFile::RawReadString(std::string_view section, std::string_view key, std::string_view def) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Section* s = FindSection(section);
  if (!s) return std::string(def);
  int64_t i = s->FindKey(key);
  if (i < 0) return std::string(def);
  const Line& line = s->Lines[static_cast<size_t>(i)];
  return line.Text.substr(line.KeyLength + 1);
}

void TMemIniFile::RawWriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), {}, {}});
    sectionIndex_.Insert(section, static_cast<uint32_t>(sections_.size() - 1),
                         [this](uint32_t k) { return std::string_view(sections_[k].Name); });
    s = &sections_.back();
  }
  Line line{std::string(key) + "=" + std::string(value), key.size()};
  // Replacing in place keeps the line's position, so text order and the key index both stay valid.
  int64_t i = s->FindKey(key);
  if (i >= 0) {
    // Same slot, new spelling of the key: the index still finds it by case.
    s->Lines[static_cast<size_t>(i)] = std::move(line);
  } else {
    s->Lines.push_back(std::move(line));
    s->IndexLine(s->Lines.size() - 1);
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
  // Any non-zero integer reads as true; text such as "true" is not an integer and yields def.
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
  // The text follows the current regional formats; a value written under other formats may not
  // parse and then gives def.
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
  int64_t i = sectionIndex_.Find(section, [this](uint32_t k) { return std::string_view(sections_[k].Name); });
  if (i < 0) return;
  // Only the section the index finds, the last of that name, is removed; later positions shift
  // down, so the whole index is rebuilt.
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
  // An earlier section of the same name, if any, becomes the one found.
  RebuildSectionIndex();
}

void TMemIniFile::Clear() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  sections_.clear();
  sectionIndex_.Clear();
}

// Each section becomes a header, its lines and a blank line, all ended with CR LF; dropped
// comments and lines before the first header are lost.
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
  // The temporary lies beside the target, so the rename stays within one file system and readers
  // see either the old or the new file.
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
      // umask can only be read by setting it, so it is set to 0 and restored at once.
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0664 & ~mask;
    }
    ::fchmod(fd, mode);
    WriteAll(fd, text, fileName_);
    // Data reaches the disk before the rename so a crash cannot leave the name pointing at
    // incomplete contents.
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
  // Syncing the directory makes the rename itself durable; failure here is ignored.
  int dfd = ::open(DirName(fileName_).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  RemoveStaleTemporaries(fileName_);
}
