#pragma once

#include <cstdint>
#include <string>

#include "UnitBaseMonitorItem.h"

enum class TAlertDirection { Failure, Recovery };

// The alert dispatcher of one run of an item: counts failures and raises one
// failure alert per failure episode and one recovery alert when the item
// works again. Runs on the item's worker thread; the worker frees it when
// its run ends, so every start begins with fresh counters.
class TNotificator : public INotifier {
 public:
  explicit TNotificator(TbaseMonitorItem& item);

  // Called once after each recorded check.
  void Check() override;
  // Performs the actions of one direction that the item's settings enable,
  // in the order mail, balloon, sound, program.
  void Notify(TAlertDirection direction);
  // Sends one mail with the current SMTP options on its own thread.
  void SendMail(const std::string& recipients, const std::string& subject, const std::string& body);
  // Balloon messages are kept in the settings but show nothing.
  void ShowBalloon(TAlertDirection direction, const std::string& itemName);

  TbaseMonitorItem& Item;
  int32_t FailedCount = 0;
  bool Alerted = false;
  bool Recovered = false;
};

// Makes every item started from now on create a TNotificator. Each program
// calls it once at start.
void InstallNotificator();
