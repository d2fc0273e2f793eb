/*
 * Starts a throwaway PostgreSQL cluster for one test and removes it afterwards. Start finds the
 * newest server binaries and makes a temporary folder owned by the user the server will run as. It
 * runs initdb there with a password file, launches postgres on a free loopback port through
 * PeerProcess, and polls pg_isready until logins work. Once folder_ is set, any failure returns
 * nullptr; that destroys the peer, whose destructor stops the process and deletes the folder.
 */
#include "PostgresPeer.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "TempDataFolder.h"

namespace {

// The bin folder of the newest installed PostgreSQL.
std::string PostgresBin() {
  // glob lists each installed version's initdb. The greatest path by plain string comparison is
  // kept, e.g. .../16/bin/initdb over .../15/bin/initdb.
  glob_t g{};
  std::string found;
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) {
      const std::string path = g.gl_pathv[i];
      if (found.empty() || path > found) found = path;
    }
  }
  ::globfree(&g);
  // Stripping "/initdb" leaves the bin folder; the result is empty when glob matched nothing.
  return found.empty() ? "" : found.substr(0, found.size() - std::string("/initdb").size());
}

}  // namespace

std::unique_ptr<PostgresPeer> PostgresPeer::Start(const std::string& password, std::string& why) {
  const std::string bin = PostgresBin();
  if (bin.empty()) {
    why = "PostgreSQL is not installed";
    return nullptr;
  }
  std::vector<std::string> asUser;
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  // Under root, initdb and postgres run as postgres through runuser, so the files they touch must
  // belong to that user.
  if (uid == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) {
      why = "running as root and there is no postgres user";
      return nullptr;
    }
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    asUser = {"runuser", "-u", "postgres", "--"};
  }

  // Built with new because the constructor is private.
  std::unique_ptr<PostgresPeer> peer(new PostgresPeer);
  std::string tmpl = (std::filesystem::temp_directory_path() / "halvorix-pg-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the folder with owner-only access.
  if (!::mkdtemp(tmpl.data())) {
    why = "mkdtemp failed";
    return nullptr;
  }
  peer->folder_ = tmpl;
  const std::string pwFile = tmpl + "/pw", data = tmpl + "/data", log = tmpl + "/log";
  // initdb reads the superuser password from this file.
  std::ofstream(pwFile) << password << "\n";
  // Only the folder and the password file are handed over; initdb then creates data inside the
  // folder as that user.
  if (::chown(tmpl.c_str(), uid, gid) != 0 || ::chown(pwFile.c_str(), uid, gid) != 0) {
    why = "cannot hand the folder to the postgres user";
    return nullptr;
  }

  // scram-sha-256 makes every login use the password. --no-sync here and fsync=off below skip disk
  // flushes, which a throwaway cluster does not need.
  std::vector<std::string> initdb = asUser;
  initdb.insert(initdb.end(), {bin + "/initdb", "-D", data, "-U", "postgres", "--pwfile=" + pwFile,
                               "--auth=scram-sha-256", "--no-sync", "-E", "UTF8", "--locale=C"});
  if (RunToEnd(initdb) != 0) {
    why = "initdb failed";
    return nullptr;
  }

  // The port is fixed before launch. Unix sockets go into the temp folder, away from the default
  // socket folder.
  peer->port_ = FreeTcpPort();
  std::vector<std::string> postgres = asUser;
  postgres.insert(postgres.end(), {bin + "/postgres", "-D", data, "-p", std::to_string(peer->port_), "-c",
                                   "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=" + tmpl, "-c",
                                   "fsync=off", "-c", "max_connections=20"});
  // Move-assigning the running process into the peer lets the destructor stop it.
  peer->process_ = PeerProcess(postgres, {}, log);
  // The port opens before the server accepts logins; pg_isready tells.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop ends after 30 s or as soon as the server exits. pg_isready -q returns 0 once the
  // server accepts connections.
  while (std::chrono::steady_clock::now() < deadline && peer->process_.Running()) {
    if (RunToEnd({bin + "/pg_isready", "-q", "-h", "127.0.0.1", "-p", std::to_string(peer->port_)}) == 0)
      return peer;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Only the last 800 bytes of the log go into why; a 2000-byte log, for example, contributes
  // bytes 1200 to 1999.
  const std::string text = ReadFileText(log);
  why = "PostgreSQL did not start: " + text.substr(text.size() > 800 ? text.size() - 800 : 0);
  return nullptr;
}

// Stops the server first so its files are no longer in use, then removes the folder and ignores
// any errors.
PostgresPeer::~PostgresPeer() {
  process_.Stop();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}
