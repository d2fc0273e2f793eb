/*
 * Finds the machine-wide data folder and its logs, creates them on disk, and owns the three
 * process-wide INI stores for items, options and mail templates. OpenStores builds the stores
 * under one mutex from files in the data folder. The accessors hand out references to those stores
 * and throw until OpenStores has run. Password settings pass through the protection helpers on
 * their way into and out of a store. The mail and proxy settings are assembled from the option
 * store on each call.
 */
#include "UnitPublicFunctions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "ProtectedValue.h"

namespace {

// Lock serialises OpenStores, and each pointer stays null until the first OpenStores.
struct Stores {
  std::mutex Lock;
  std::unique_ptr<TMultiLineMemIniFile> Items;
  std::unique_ptr<TMemIniFile> Options;
  std::unique_ptr<TMultiLineMemIniFile> Templates;
};

// A function-local static, so it is constructed once, on the first call, with thread-safe
// initialisation.
Stores& TheStores() {
  static Stores s;
  return s;
}

// Turns use before OpenStores into a std::logic_error naming the accessor, e.g. "ItemStore is used
// before OpenStores", instead of a null dereference.
template <typename T>
T& Require(const std::unique_ptr<T>& p, const char* name) {
  if (!p) throw std::logic_error(std::string(name) + " is used before OpenStores");
  return *p;
}

// Creates the folder and any missing parents.
void MakeFolder(const std::string& path) {
  // Trailing slashes are dropped so that stat and mkdir see the folder itself, e.g. "/a/b/"
  // becomes "/a/b"; a lone "/" is kept.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st {};
  // Anything already at the path counts as present, so the recursion stops at the first existing
  // ancestor.
  if (::stat(p.c_str(), &st) == 0) return;
  size_t slash = p.rfind('/');
  // Parents are made first: for "/a/b" the call for "/a" runs before mkdir of "/a/b". A slash at
  // position 0 means the parent is the root, which is not created.
  if (slash != std::string::npos && slash > 0) MakeFolder(p.substr(0, slash));
  // Group-writable so that members of the data folder's group share it.
  if (::mkdir(p.c_str(), 02775) != 0 && errno != EEXIST)
    throw std::runtime_error("Cannot create folder \"" + p + "\". " + std::strerror(errno));
}

}  // namespace

std::string GetSpecialFolder(int folderId) {
  (void)folderId;  // only the machine-wide application-data folder is used
  std::string path;
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("HALVORIX_COMMON_APPDATA"); env && *env) path = env;
  else path = "/var/lib/";
  // The path is never empty here, so back() is valid, and the trailing slash lets callers append
  // names directly.
  if (path.back() != '/') path += '/';
  return path;
}

std::string GetDataFolder() { return GetSpecialFolder(CSIDL_COMMON_APPDATA) + "Tovrin Website Monitor/"; }

std::string GetLogFileName(std::string_view itemName) {
  std::string name(itemName);
  // Example: "web/a:b" becomes "web_a_b", giving logs/web_a_b.txt.
  for (char& c : name)
    if (c == '\\' || c == '/' || c == ':') c = '_';
  // With every separator gone the name can only escape as "." or "..", which
  // would name the folder itself or its parent.
  if (name == "." || name == "..") name.assign(name.size(), '_');
  return GetDataFolder() + "logs/" + name + ".txt";
}

void OpenStores() {
  Stores& s = TheStores();
  // Held while all three stores are replaced. Reassigning a pointer destroys the store it held, so
  // references taken earlier from the accessors must not be used after this call.
  std::lock_guard<std::mutex> g(s.Lock);
  const std::string root = GetDataFolder();
  s.Items = std::make_unique<TMultiLineMemIniFile>(root + std::string(kItemFileName));
  s.Options = std::make_unique<TMemIniFile>(root + std::string(kOptionFileName));
  s.Templates = std::make_unique<TMultiLineMemIniFile>(root + std::string(kTemplateFileName));
}

void CreateDataFolders() {
  MakeFolder(GetDataFolder());
  MakeFolder(GetDataFolder() + "logs");
}

void DesktopStart() {
  // The folders come first, so the data folder exists before the stores are opened from it.
  CreateDataFolders();
  OpenStores();
}

// Each throws std::logic_error until OpenStores has run.
TMultiLineMemIniFile& ItemStore() { return Require(TheStores().Items, "ItemStore"); }
TMemIniFile& OptionStore() { return Require(TheStores().Options, "OptionStore"); }
TMultiLineMemIniFile& TemplateStore() { return Require(TheStores().Templates, "TemplateStore"); }

std::string ReadProtectedString(TMemIniFile& store, std::string_view section, std::string_view key) {
  // Goes through the store's virtual ReadString, so a multi-line store applies its marker
  // replacement before the value is unprotected. A missing key hands UnprotectValue an empty
  // string.
  return UnprotectValue(store.ReadString(section, key, ""));
}

void WriteProtectedString(TMemIniFile& store, std::string_view section, std::string_view key, std::string_view plain) {
  // The value is protected before WriteString, so only the protected form reaches the store.
  store.WriteString(section, key, ProtectValue(plain));
}

TMailConfig LoadMailConfig() {
  // Each field is read from the SMTP section as the store holds it now. SendTo, Subject and Body
  // keep their defaults.
  TMemIniFile& o = OptionStore();
  TMailConfig c;
  c.Server = o.ReadString(Opt::SMTP, "Server", "");
  c.Authed = o.ReadBool(Opt::SMTP, "Authed", false);
  c.User = o.ReadString(Opt::SMTP, "User", "");
  c.Pass = ReadProtectedString(o, Opt::SMTP, "Pass");
  c.MailAddress = o.ReadString(Opt::SMTP, "MailAddress", "");
  c.SSL = o.ReadBool(Opt::SMTP, "SSL", false);
  c.SSLPort = o.ReadInteger(Opt::SMTP, "SSLPort", Opt::DefaultSSLPort);
  return c;
}

TProxySetting LoadProxySetting() {
  TMemIniFile& o = OptionStore();
  TProxySetting p;
  // The cast narrows the integer to 8 bits, e.g. a stored 259 becomes 3.
  p.ProxyType = static_cast<uint8_t>(o.ReadInteger(Opt::Proxy, "ProxyType", 0));
  p.ProxyServer = o.ReadString(Opt::Proxy, "ProxyServer", "");
  p.ProxyPort = o.ReadInteger(Opt::Proxy, "ProxyPort", Opt::DefaultProxyPort);
  p.ProxyUser = o.ReadString(Opt::Proxy, "ProxyUser", "");
  p.ProxyPass = ReadProtectedString(o, Opt::Proxy, "ProxyPass");
  return p;
}
