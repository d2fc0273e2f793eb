/*
 * Starts a private nginx for tests from a configuration written into the given folder. The
 * constructor writes nginx.conf with the caller's server blocks inside the http block and keeps
 * the pid file, logs and temp paths inside the folder. It then runs nginx in the foreground as a
 * PeerProcess and waits until every listed port listens. Site and TlsSite build the server block
 * text that callers pass in.
 */
#include "NginxServer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

NginxServer::NginxServer(const std::string& folder, const std::string& serverBlocks, const std::vector<int>& ports,
                         int workerProcesses) {
  std::string dir = folder;
  // A trailing '/' is added so the file names below can be appended directly.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::filesystem::create_directories(dir + "temp");
  const std::string conf = dir + "nginx.conf", errorLog = dir + "error.log";
  {
    std::ofstream out(conf);
    // 'daemon off' keeps nginx in the foreground as the watched child. Under root, 'user root'
    // sets the worker user, and every temp path stays inside the folder.
    out << "daemon off;\n"
        << (::geteuid() == 0 ? "user root;\n" : "")
        << "worker_processes " << workerProcesses << ";\n"
        << "pid " << dir << "nginx.pid;\n"
        << "error_log " << errorLog << " warn;\n"
        << "events { worker_connections 4096; }\n"
        << "http {\n"
        << "  access_log off;\n"
        << "  default_type text/plain;\n"
        << "  client_body_temp_path " << dir << "temp/body;\n"
        << "  proxy_temp_path " << dir << "temp/proxy;\n"
        << "  fastcgi_temp_path " << dir << "temp/fastcgi;\n"
        << "  uwsgi_temp_path " << dir << "temp/uwsgi;\n"
        << "  scgi_temp_path " << dir << "temp/scgi;\n"
        << serverBlocks << "\n}\n";
  }
  const std::string nginx = FindProgram("nginx");
  if (nginx.empty()) throw std::runtime_error("nginx is not installed");
  process_ = PeerProcess({nginx, "-p", dir, "-c", conf, "-e", errorLog}, {}, dir + "stdout.log");
  // Each port must start listening, otherwise the exception carries the error log text to show why
  // nginx failed.
  for (int port : ports)
    if (!process_.WaitForPort(port))
      throw std::runtime_error("nginx did not listen on port " + std::to_string(port) + ": " + ReadAll(errorLog));
}

std::string NginxServer::Site(int port, const std::string& root, const std::string& extra) {
  return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + root + ";\n" + extra +
         "\n  }\n";
}

std::string NginxServer::TlsSite(int port, const std::string& root, const std::string& certFile,
                                 const std::string& keyFile, const std::string& extra) {
  return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n    root " + root +
         ";\n    ssl_certificate " + certFile + ";\n    ssl_certificate_key " + keyFile + ";\n" + extra + "\n  }\n";
}
