#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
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
    std::string_view Key() const { return std::string_view(Text).substr(0, KeyLength); }
  };

  // Open-addressing table of entry numbers, hashed and compared without
  // regard to ASCII case; names stay where they are (no copies, no nodes),
  // which keeps loading a large file close to the speed of reading it.
  class NameIndex {
   public:
    template <typename NameOf>
    void Insert(std::string_view name, uint32_t entry, NameOf nameOf);
    template <typename NameOf>
    int64_t Find(std::string_view name, NameOf nameOf) const;
    void Clear() {
      slots_.clear();
      used_ = 0;
    }

   private:
    template <typename NameOf>
    void Grow(NameOf nameOf);
    struct Slot {
      uint32_t Hash;
      uint32_t Entry;  // entry + 1, 0 for empty
    };
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };

  struct Section {
    std::string Name;
    std::vector<Line> Lines;
    NameIndex Keys;  // the last line of each key
    void IndexLine(size_t lineIndex);
    int64_t FindKey(std::string_view key) const;
  };

  void LoadFromText(std::string_view text);
  void RebuildSectionIndex();
  Section* FindSection(std::string_view name);

  std::string fileName_;
  std::vector<Section> sections_;
  NameIndex sectionIndex_;  // the last section of each name
};

// Parses integers as the store reads them: "0x"/"0X" (more than two
// characters) or "$" mark hexadecimal, otherwise decimal; false when invalid.
bool TryStrToInt(std::string_view text, int32_t& out);
