/*
 * Gives each test a fresh data root in the temp folder, plus file read and write helpers. The
 * constructor creates the folder, points the common app-data environment variable at it, then runs
 * either DesktopStart or OpenStores. The destructor deletes the tree.
 */
#include "TempDataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "UnitPublicFunctions.h"

TempDataFolder::TempDataFolder(bool createFolders) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "halvorix-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // root_ keeps a trailing slash.
  root_ = tmpl + "/";
  ::setenv("HALVORIX_COMMON_APPDATA", root_.c_str(), 1);
  if (createFolders) DesktopStart();
  else OpenStores();
}

TempDataFolder::~TempDataFolder() {
  std::error_code ec;
  // Owner rights are added back to the root first, so a test that made it read-only can still have
  // it removed.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

std::string TempDataFolder::DataFolder() const { return GetDataFolder(); }

std::string ReadFileText(const std::string& path) {
  // A file that cannot be opened yields empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
