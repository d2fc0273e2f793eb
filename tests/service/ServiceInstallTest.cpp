/*
 * Tests the service executable's command-line switches and its install and uninstall of a unit
 * file by running the built binary as a child process. RunService passes the unit folder through
 * an environment variable, captures standard and error output together and returns the exit code,
 * so each test can check both the message text and the status. The install test creates a unit
 * folder under a temporary data folder, then installs, inspects the unit and the folder
 * permissions, uninstalls silently and finally tries an unknown switch. These steps run in that
 * order because each one relies on the files left by the one before.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ServiceInstall.h"
#include "TempDataFolder.h"
#include "UnitPublicFunctions.h"

namespace {

// Status stays -1 when the child did not exit normally, for example when a signal killed it, so a
// test expecting 0 fails.
struct RunResult {
  int Status = -1;
  std::string Output;
};

RunResult RunService(const std::string& args, const std::string& unitDir) {
  // Both paths are wrapped in single quotes so spaces in the temporary folder do not split the
  // command, and 2>&1 merges error output into Output so failure messages can be searched.
  const std::string cmd = "HALVORIX_UNIT_DIR='" + unitDir + "' '" + std::string(HALVORIX_SERVICE_BIN) + "' " + args + " 2>&1";
  RunResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 512> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.Output.append(buf.data(), n);
  // pclose returns the wait status, and WIFEXITED/WEXITSTATUS turn it into the process exit code.
  int status = ::pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ServiceSwitches, ParsedAfterSlashOrHyphenInAnyCase) {
  // Switches are recognised after '/' or '-' in any letter case, and '--UNINSTALL' is still
  // accepted. The bare word 'INSTALL' and the unknown '/bogus' land in Unknown in their given
  // order.
  const char* argv[] = {"svc", "/InStAlL", "-silent", "--UNINSTALL", "INSTALL", "/bogus"};
  TServiceSwitches s = ParseServiceSwitches(6, const_cast<char**>(argv));
  EXPECT_TRUE(s.Install);
  EXPECT_TRUE(s.Silent);
  EXPECT_TRUE(s.Uninstall);
  EXPECT_EQ(s.Unknown, (std::vector<std::string>{"INSTALL", "/bogus"}));
}

TEST(ServiceInstall, WritesTheUnitAndTheSharedDataFolderThenRemovesTheUnit) {
  // As the Stores test shows, false leaves the data folder uncreated, so here the install itself
  // must create it with the checked permissions.
  TempDataFolder folder(false);
  const std::string unitDir = folder.Root() + "units";
  std::filesystem::create_directories(unitDir);

  RunResult install = RunService("-install", unitDir);
  ASSERT_EQ(install.Status, 0) << install.Output;
  EXPECT_NE(install.Output.find("Service installed successfully"), std::string::npos) << install.Output;
  const std::string unit = ReadFileText(unitDir + "/HvService.service");
  // Each fragment is searched anywhere in the unit text, so key order and extra lines do not
  // matter.
  for (const char* line : {"Description=Halvorix", "Type=notify", "Restart=on-failure", "WantedBy=multi-user.target",
                           "UMask=0002"})
    EXPECT_NE(unit.find(line), std::string::npos) << line << "\n" << unit;
  // The binary path is quoted in ExecStart, and the data root reaches the service through the
  // HALVORIX_COMMON_APPDATA setting.
  EXPECT_NE(unit.find(std::string("ExecStart=\"") + HALVORIX_SERVICE_BIN + "\""), std::string::npos) << unit;
  EXPECT_NE(unit.find("HALVORIX_COMMON_APPDATA=" + folder.Root()), std::string::npos) << unit;

  // The data folder and its logs are writable by the group, new files inherit it.
  for (const std::string& dir : {GetDataFolder(), GetDataFolder() + "logs"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
    // 02070 masks the setgid bit 02000 and the group rwx bits 0070, and all of them must be set.
    EXPECT_EQ(st.st_mode & 02070, 02070u) << dir;
  }

  // A silent uninstall prints nothing, yet it still exits 0 and removes the unit file while the
  // data folder stays.
  RunResult silent = RunService("/UNINSTALL /SILENT", unitDir);
  EXPECT_EQ(silent.Status, 0) << silent.Output;
  EXPECT_EQ(silent.Output, "");
  EXPECT_FALSE(std::filesystem::exists(unitDir + "/HvService.service"));
  EXPECT_TRUE(std::filesystem::exists(GetDataFolder())) << "the data stays";

  // An unknown switch makes the run fail, and the message names that switch.
  RunResult unknown = RunService("/frobnicate", unitDir);
  EXPECT_NE(unknown.Status, 0);
  EXPECT_NE(unknown.Output.find("/frobnicate"), std::string::npos) << unknown.Output;
}

TEST(ServiceInstall, FailureSaysWhyAndExitsNonZero) {
  TempDataFolder folder(false);
  // The unit folder does not exist, so writing the unit fails. The output must name that path and
  // must not claim success.
  RunResult r = RunService("/INSTALL", folder.Root() + "no/such/folder");
  EXPECT_NE(r.Status, 0);
  EXPECT_NE(r.Output.find("no/such/folder"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("successfully"), std::string::npos) << r.Output;
}

}  // namespace
