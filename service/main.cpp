// HalvorixService: runs the monitoring items without a user interface. With
// /INSTALL or /UNINSTALL (also -install, any letter case) it registers or
// removes its systemd unit; without a switch it serves in the foreground.
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>

#include "CheckTypes.h"
#include "OwnerThread.h"
#include "ServiceInstall.h"
#include "UnitNotification.h"
#include "UnitSendMailThread.h"
#include "UnitService.h"

namespace {

// Waits for SIGTERM or SIGINT on a thread of its own and ends the main loop.
void WatchStopSignals(TMainLoop& loop, const sigset_t& signals) {
  std::thread([&loop, signals] {
    int sig = 0;
    while (sigwait(&signals, &sig) != 0) {
    }
    loop.Quit();
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  const TServiceSwitches switches = ParseServiceSwitches(argc, argv);
  if (!switches.Unknown.empty()) {
    std::cerr << "Unknown switch " << switches.Unknown.front()
              << ". Use /INSTALL or /UNINSTALL, optionally with /SILENT, or no switch to run the service.\n";
    return 2;
  }
  if (switches.Install) return InstallService(switches.Silent);
  if (switches.Uninstall) return UninstallService(switches.Silent);

  // Block the stop signals before any thread exists, so that every worker
  // inherits the mask and only the watcher receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  TMainLoop loop;
  SetOwnerThread(&loop);
  WatchStopSignals(loop, stopSignals);
  RegisterCheckTypes();
  InstallNotificator();
  SetProgramTitle(ProgramTitleFromExecutable(argv[0]));

  auto* service = new THvService(loop);
  try {
    service->ServiceStart();
  } catch (const std::exception& e) {
    std::cerr << "Service failed on start: " << e.what() << std::endl;
    sd_notifyf(0, "STATUS=Service failed on start: %s", e.what());
    std::_Exit(1);
  }
  sd_notify(0, "READY=1");
  std::cerr << "Halvorix service started with " << service->MonitorItems.Count() << " items" << std::endl;

  loop.Run();

  // Nothing needs saving: the process ends without waiting for the workers,
  // which may be in the middle of a check.
  sd_notify(0, "STOPPING=1");
  std::cerr << "Halvorix service stopped" << std::endl;
  std::fflush(nullptr);
  std::_Exit(0);
}
