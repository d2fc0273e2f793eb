#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DateTimeText.h"

// In-memory INI store. Section and key names compare without regard to ASCII
// letter case; a name that occurs more than once resolves to its last
// occurrence, and every occurrence is written back. Every operation holds the
// store's lock, so worker threads may read while the owner writes.
class TMemIniFile {
 public:
  explicit TMemIniFile(std::string fileName);
  virtual ~TMemIniFile() = default;
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  virtual std::string ReadString(std::string_view section, std::string_view key, std::string_view def);
  virtual void WriteString(std::string_view section, std::string_view key, std::string_view value);

  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  bool ReadBool(std::string_view section, std::string_view key, bool def);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  double ReadFloat(std::string_view section, std::string_view key, double def);
  void WriteFloat(std::string_view section, std::string_view key, double value);
  TDateTime ReadDateTime(std::string_view section, std::string_view key, TDateTime def);
  void WriteDateTime(std::string_view section, std::string_view key, TDateTime value);

  std::vector<std::string> ReadSections();
  bool SectionExists(std::string_view section);
  void EraseSection(std::string_view section);
  void Clear();
  // Replaces the file with the whole store. The new content goes to a
  // temporary file that is flushed and renamed over the old one, so the file
  // is always either the old or the new content. Throws std::runtime_error
  // naming the path when the file cannot be written; memory is unchanged.
  void UpdateFile();

  // The file's text as UpdateFile writes it.
  std::string ToText();

 protected:
  std::string RawReadString(std::string_view section, std::string_view key, std::string_view def);
  void RawWriteString(std::string_view section, std::string_view key, std::string_view value);
  // Recursive because the typed operations reach ReadString/WriteString,
  // which subclasses replace and which lock again.
  std::recursive_mutex lock_;

 private:
  struct Line {
    std::string Text;
    size_t KeyLength = std::string::npos;  // length of the key before "=", npos for a plain line
  };
  struct Section {
    std::string Name;
    std::vector<Line> Lines;
    std::unordered_map<std::string, size_t> KeyIndex;  // upper-cased key -> last line of that key
  };

  void LoadFromText(std::string_view text);
  void RebuildSectionIndex();
  Section* FindSection(std::string_view name);
  static void IndexLine(Section& s, size_t lineIndex);

  std::string fileName_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> sectionIndex_;  // upper-cased name -> last section
};

// Parses integers as the store reads them: "0x"/"0X" (more than two
// characters) or "$" mark hexadecimal, otherwise decimal; false when invalid.
bool TryStrToInt(std::string_view text, int32_t& out);
