/*
 * Installs and removes the service's systemd unit and parses the service's command-line switches.
 * InstallService makes sure the service group exists, gives the data folders to that group, writes
 * the unit text that ServiceUnitText builds, and, only when the unit folder is the default one and
 * systemd runs, reloads systemd and enables and starts the unit. UninstallService undoes this with
 * disable, remove and reload. External commands go through RunProgram, found on PATH and run
 * without a shell, and each entry point turns any exception into a message on standard error and
 * exit code 1.
 */
#include "ServiceInstall.h"

#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "TextUtils.h"
#include "UnitPublicFunctions.h"

extern char** environ;

namespace {

// Runs a program directly (no shell) and returns its exit status, or -1
// when it could not be started.
int RunProgram(const std::vector<std::string>& argv) {
  // posix_spawnp takes a char* const array, hence the const_cast; callers always pass at least the
  // program name, which args[0] searches on PATH.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  // posix_spawnp returns an error number instead of setting errno; any nonzero result counts as
  // not started.
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal gives -1, the same as one that never started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// This directory exists only while systemd is the running init system.
bool SystemdRunning() { return std::filesystem::is_directory("/run/systemd/system"); }

// An empty HALVORIX_UNIT_DIR counts as unset, the same rule UnitFolder uses.
bool UsingDefaultUnitFolder() {
  const char* env = std::getenv("HALVORIX_UNIT_DIR");
  return !(env && *env);
}

std::string ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc cannot be read the unit gets the bare name, leaving systemd to resolve it.
  return ec ? std::string("HalvorixService") : p.string();
}

// systemd takes a path with spaces when it is quoted.
std::string QuoteForUnit(const std::string& s) {
  // Backslash and double quote are escaped: a path /opt/a"b becomes "/opt/a\"b".
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void EnsureGroup() {
  // An existing group is kept as it is; only a failing groupadd throws.
  if (::getgrnam(kServiceGroup)) return;
  if (RunProgram({"groupadd", "--system", kServiceGroup}) != 0)
    throw std::runtime_error(std::string("Cannot create the group \"") + kServiceGroup + "\"");
}

// The data folder and logs/ writable by the group, new files inheriting it.
void PrepareDataFolder() {
  CreateDataFolders();
  // Should the group still be missing, ownership is left alone but the rights are still set.
  const group* g = ::getgrnam(kServiceGroup);
  for (const std::string& dir : {GetDataFolder(), GetDataFolder() + "logs"}) {
    // A uid of -1 leaves the owner unchanged, so only the group moves.
    if (g && ::chown(dir.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0)
      throw std::runtime_error("Cannot give \"" + dir + "\" to the group " + kServiceGroup + ": " + std::strerror(errno));
    // 02775 is rwx for owner and group, r-x for others, plus the set-group-ID bit that makes new
    // files take the folder's group.
    if (::chmod(dir.c_str(), 02775) != 0)
      throw std::runtime_error("Cannot set the rights of \"" + dir + "\": " + std::strerror(errno));
  }
}

}  // namespace

// argv[0] is skipped; "/install", "-install" and "--install" all give INSTALL, as does
// "/-install", because a second '-' is always stripped, while "x" or "install" go to Unknown.
// Several switches may be set together.
TServiceSwitches ParseServiceSwitches(int argc, char** argv) {
  TServiceSwitches s;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
      s.Unknown.push_back(arg);
      continue;
    }
    std::string word = UpperAscii(arg.substr(arg[1] == '-' ? 2 : 1));
    if (word == "INSTALL") s.Install = true;
    else if (word == "UNINSTALL") s.Uninstall = true;
    else if (word == "SILENT") s.Silent = true;
    else s.Unknown.push_back(arg);
  }
  return s;
}

std::string UnitFolder() {
  const char* env = std::getenv("HALVORIX_UNIT_DIR");
  return env && *env ? std::string(env) : std::string("/etc/systemd/system");
}

// Type=notify has systemd wait for the READY=1 the service sends; UMask=0002 keeps new files
// group-writable, and the whole Environment assignment is quoted so a path with spaces survives.
std::string ServiceUnitText(const std::string& executablePath, const std::string& commonAppData) {
  std::string text =
      "[Unit]\n"
      "Description=" + std::string(kServiceDisplayName) + "\n"
      "Wants=network-online.target\n"
      "After=network-online.target\n"
      "\n"
      "[Service]\n"
      "Type=notify\n"
      "ExecStart=" + QuoteForUnit(executablePath) + "\n"
      "Restart=on-failure\n"
      "RestartSec=5\n"
      "# Logs and configuration stay writable by the " + std::string(kServiceGroup) + " group.\n"
      "UMask=0002\n"
      "Group=" + std::string(kServiceGroup) + "\n";
  if (!commonAppData.empty()) text += "Environment=" + QuoteForUnit("HALVORIX_COMMON_APPDATA=" + commonAppData) + "\n";
  text +=
      "\n"
      "[Install]\n"
      "WantedBy=multi-user.target\n";
  return text;
}

// The group comes first so PrepareDataFolder can give the folders to it, and the folders before
// the unit so a started service finds them; a failure after the write leaves the unit file in
// place.
int InstallService(bool silent) {
  const std::string unitPath = UnitFolder() + "/" + kServiceName + ".service";
  try {
    EnsureGroup();
    PrepareDataFolder();
    const char* appData = std::getenv("HALVORIX_COMMON_APPDATA");
    // trunc overwrites a unit left by an earlier install.
    std::ofstream out(unitPath, std::ios::trunc);
    out << ServiceUnitText(ExecutablePath(), appData ? appData : "");
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + unitPath + ": " + std::strerror(errno));

    // With HALVORIX_UNIT_DIR set only the file is written; nothing is registered with systemd.
    if (UsingDefaultUnitFolder()) {
      if (!SystemdRunning()) {
        std::cerr << "systemd is not running on this machine: the unit " << unitPath
                  << " was written but not enabled; run \"systemctl enable --now " << kServiceName
                  << "\" once systemd runs.\n";
      } else if (RunProgram({"systemctl", "daemon-reload"}) != 0 ||
                 RunProgram({"systemctl", "enable", "--now", std::string(kServiceName) + ".service"}) != 0) {
        throw std::runtime_error("systemctl could not enable " + std::string(kServiceName));
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "Service installation failed: " << e.what() << "\n";
    return 1;
  }
  if (!silent) std::cout << "Service installed successfully\n";
  return 0;
}

int UninstallService(bool silent) {
  const std::string unitPath = UnitFolder() + "/" + kServiceName + ".service";
  try {
    // The result of disable is ignored, so an already stopped or unknown unit does not block
    // removal.
    if (UsingDefaultUnitFolder() && SystemdRunning())
      RunProgram({"systemctl", "disable", "--now", std::string(kServiceName) + ".service"});
    std::error_code ec;
    // A missing file makes remove return false without setting ec, which is not an error; only a
    // real failure throws.
    if (!std::filesystem::remove(unitPath, ec) && ec) throw std::runtime_error("Cannot remove " + unitPath + ": " + ec.message());
    if (UsingDefaultUnitFolder() && SystemdRunning()) RunProgram({"systemctl", "daemon-reload"});
  } catch (const std::exception& e) {
    std::cerr << "Service uninstallation failed: " << e.what() << "\n";
    return 1;
  }
  if (!silent) std::cout << "Service uninstalled successfully\n";
  return 0;
}
