#pragma once

#include <string>

// A fresh data folder for one test: points HALVORIX_COMMON_APPDATA at a new
// temporary folder, creates the data folder and logs/, opens the stores, and
// removes everything again at the end.
class TempDataFolder {
 public:
  explicit TempDataFolder(bool createFolders = true);
  ~TempDataFolder();
  TempDataFolder(const TempDataFolder&) = delete;
  TempDataFolder& operator=(const TempDataFolder&) = delete;

  const std::string& Root() const { return root_; }
  std::string DataFolder() const;

 private:
  std::string root_;
};

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
