#pragma once

#include <string>
#include <vector>

// The switches of HalvorixService: "INSTALL", "UNINSTALL" and "SILENT", each
// after "/" or "-", in any letter case.
struct TServiceSwitches {
  bool Install = false;
  bool Uninstall = false;
  bool Silent = false;
  std::vector<std::string> Unknown;
};
TServiceSwitches ParseServiceSwitches(int argc, char** argv);

inline constexpr const char* kServiceName = "HvService";
inline constexpr const char* kServiceDisplayName = "Halvorix";
inline constexpr const char* kServiceGroup = "halvorix";

// The unit file text for the program at executablePath.
std::string ServiceUnitText(const std::string& executablePath, const std::string& commonAppData);

// Folder of systemd units: $HALVORIX_UNIT_DIR when set, else /etc/systemd/system.
std::string UnitFolder();

// Writes and enables the unit and prepares the shared data folder. Returns
// the process exit code; prints the confirmation unless silent.
int InstallService(bool silent);
int UninstallService(bool silent);
