/*
 * Tests the shared helpers for the data folder, log file names, protected values, option loading
 * and the stores. Each test makes a TempDataFolder, whose root the helpers see through
 * HALVORIX_COMMON_APPDATA as the setenv steps show, so the tests stay apart from other data. The
 * option tests write through OptionStore, save the file, reopen it with OpenStores and read the
 * values back through the Load functions.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ProtectedValue.h"
#include "TempDataFolder.h"
#include "UnitPublicFunctions.h"

namespace {

TEST(DataFolder, FollowsTheEnvironmentAndKeepsLogsInside) {
  TempDataFolder folder;
  EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), folder.Root());
  // The data folder is a fixed subfolder of the common root, and its logs folder already exists.
  EXPECT_EQ(GetDataFolder(), folder.Root() + "Tovrin Website Monitor/");
  EXPECT_TRUE(std::filesystem::is_directory(GetDataFolder() + "logs"));
  const std::string logs = GetDataFolder() + "logs/";
  // Log names replace each '/', '\\' and ':' with '_', and a name made only of dots has each dot
  // replaced. As a result, no name can leave the logs folder.
  struct Case { const char* name; const char* file; } cases[] = {
      {"web", "web.txt"},           {"a/b", "a_b.txt"},         {"..\\etc\\passwd", ".._etc_passwd.txt"},
      {"../../x", ".._.._x.txt"},   {"c:\\x", "c__x.txt"},       {"..", "__.txt"},
      {".", "_.txt"},               {"LocalNet1", "LocalNet1.txt"}};
  for (const auto& c : cases) EXPECT_EQ(GetLogFileName(c.name), logs + c.file) << c.name;
  ::setenv("HALVORIX_COMMON_APPDATA", "/tmp/no-slash", 1);
  EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), "/tmp/no-slash/");
  ::setenv("HALVORIX_COMMON_APPDATA", folder.Root().c_str(), 1);
}

TEST(ProtectedValues, RoundTripOldPlainAndTampered) {
  TempDataFolder folder;
  const std::string stored = ProtectValue("s3cret pass");
  // Protected text starts with kProtectedMarker and hides the plain text. A fresh nonce makes each
  // result differ, yet all of them decode to the same text.
  EXPECT_TRUE(stored.starts_with(kProtectedMarker));
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_EQ(UnprotectValue(stored), "s3cret pass");
  EXPECT_NE(ProtectValue("s3cret pass"), stored) << "a fresh nonce each time";
  EXPECT_EQ(ProtectValue(""), "");
  // Text without the marker is returned as it is, while a changed character or bad base64 after
  // the marker gives an empty string.
  EXPECT_EQ(UnprotectValue("plain-from-old-file"), "plain-from-old-file");
  std::string tampered = stored;
  // Changes one character near the end to a different letter, so the stored value no longer
  // verifies.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(UnprotectValue(tampered), "");
  EXPECT_EQ(UnprotectValue(std::string(kProtectedMarker) + "not base64!"), "");

  // Another machine cannot read it.
  const std::string otherId = folder.Root() + "other-machine-id";
  // Pointing HALVORIX_MACHINE_ID_FILE at a different id makes decoding fail, which ties the
  // protection to the machine id.
  WriteFileText(otherId, "0123456789abcdef0123456789abcdef\n");
  ::setenv("HALVORIX_MACHINE_ID_FILE", otherId.c_str(), 1);
  EXPECT_EQ(UnprotectValue(stored), "");
  ::unsetenv("HALVORIX_MACHINE_ID_FILE");
}

TEST(Options, EmptyFileGivesDefaults) {
  TempDataFolder folder;
  TMailConfig mail = LoadMailConfig();
  EXPECT_EQ(mail.Server, "");
  EXPECT_FALSE(mail.Authed);
  EXPECT_EQ(mail.SSLPort, 25);
  TProxySetting proxy = LoadProxySetting();
  EXPECT_EQ(proxy.ProxyType, 0);
  EXPECT_EQ(proxy.ProxyPort, 1088);
  // With nothing stored, the defaults are an empty server, no auth, port 25, proxy type 0 on port
  // 1088, and a local network interval of 30.
  EXPECT_EQ(OptionStore().ReadInteger("LocalNet", "Interval", Opt::DefaultLocalNetInterval), 30);
}

TEST(Options, PasswordsStoredProtectedAndReadPlain) {
  TempDataFolder folder;
  TMemIniFile& o = OptionStore();
  o.WriteString("SMTP", "Server", "mail.example");
  o.WriteBool("SMTP", "Authed", true);
  WriteProtectedString(o, "SMTP", "Pass", "mail-pw");
  o.WriteInteger("Proxy", "ProxyType", 3);
  WriteProtectedString(o, "Proxy", "ProxyPass", "proxy-pw");
  o.UpdateFile();
  // The saved file must not contain either password as plain text.
  const std::string text = ReadFileText(o.FileName());
  EXPECT_EQ(text.find("mail-pw"), std::string::npos);
  EXPECT_EQ(text.find("proxy-pw"), std::string::npos);

  // Reopening the stores rereads the saved file, so the loads below see what was written to disk.
  OpenStores();
  TMailConfig mail = LoadMailConfig();
  EXPECT_EQ(mail.Server, "mail.example");
  EXPECT_TRUE(mail.Authed);
  EXPECT_EQ(mail.Pass, "mail-pw");
  TProxySetting proxy = LoadProxySetting();
  EXPECT_EQ(proxy.ProxyType, 3);
  EXPECT_EQ(proxy.ProxyPass, "proxy-pw");
}

TEST(Stores, ServiceOpensWithoutCreatingFolders) {
  TempDataFolder folder(false);
  // The data folder is neither created beforehand nor by opening the stores. The stores are empty
  // yet already know their file names.
  EXPECT_FALSE(std::filesystem::exists(GetDataFolder()));
  EXPECT_TRUE(ItemStore().ReadSections().empty());
  EXPECT_EQ(ItemStore().FileName(), GetDataFolder() + "MonitorItems.txt");
  EXPECT_EQ(OptionStore().FileName(), GetDataFolder() + "TovrinOptions.txt");
  EXPECT_EQ(TemplateStore().FileName(), GetDataFolder() + "MailTemplate.txt");
}

}  // namespace
