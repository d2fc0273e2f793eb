/*
 * Turns the check results of one monitor item into alerts. The item calls Check after each check.
 * Check counts errors and calls Notify once when the count reaches the item's FailedTimes, and
 * once more on the first OK check after that. Notify runs each action the item enables for that
 * direction, with mail, sound and program inside Guarded; mail goes out through TSendMailThread.
 */
#include "UnitNotification.h"

#include <exception>

#include "AlertSound.h"
#include "LaunchProgram.h"
#include "UnitSendMailThread.h"
#include "UnitTMailTemplate.h"

TNotificator::TNotificator(TbaseMonitorItem& item) : Item(item) {}

void TNotificator::Check() {
  switch (Item.Current.Status) {
    case StatusError:
      // With FailedTimes 3 the first two errors raise FailedCount to 1 and 2, and the third
      // alerts; OK checks in between do not clear the count.
      if (FailedCount + 1 == Item.FailedTimes) {
        if (Alerted) return;
        Alerted = true;
        Notify(TAlertDirection::Failure);
      } else {
        ++FailedCount;
      }
      break;
    case StatusOK:
      if (!Alerted || Recovered) return;
      Recovered = true;
      Notify(TAlertDirection::Recovery);
      // Without ResetReminder both flags stay set, so this run raises no further alert of either
      // kind.
      if (Item.ResetReminder) {
        FailedCount = 0;
        Alerted = false;
        Recovered = false;
      }
      break;
    default:
      break;
  }
}

namespace {

// An action that fails (no thread to be had, no memory) must not end the
// item's monitoring, and must not keep the other actions from running.
template <typename Action>
void Guarded(Action action) {
  try {
    action();
  } catch (const std::exception&) {
  }
}

}  // namespace

void TNotificator::Notify(TAlertDirection direction) {
  const bool failure = direction == TAlertDirection::Failure;
  TbaseMonitorItem& i = Item;
  if (failure ? i.MailAlert : i.MailAlertR) {
    Guarded([&] {
      TMailTemplate t = GetMailTemplate(i, failure ? i.MailTemplate : i.MailTemplateR);
      SendMail(failure ? i.MailAdd : i.MailAddR, t.Subject, t.Body);
    });
  }
  if (failure ? i.ShowBaloonInfo : i.ShowBaloonInfoR) ShowBalloon(direction, i.Name);
  if (failure ? i.PlaySound : i.PlaySoundR) Guarded([&] { PlayAlertSound(failure ? i.SoundFile : i.SoundFileR); });
  if (failure ? i.RunProgram : i.RunProgramR)
    Guarded([&] { RunAlertProgram(failure ? i.ProgramPath : i.ProgramPathR); });
}

void TNotificator::SendMail(const std::string& recipients, const std::string& subject, const std::string& body) {
  TMailConfig config = LoadMailConfig();
  // The stored SMTP options supply the server and account; recipients, subject and body come from
  // the item's template.
  config.SendTo = recipients;
  config.Subject = subject;
  config.Body = body;
  TSendMailThread::Create(config);
}

void TNotificator::ShowBalloon(TAlertDirection, const std::string&) {}

void InstallNotificator() {
  SetNotifierFactory([](TbaseMonitorItem& item) { return std::make_unique<TNotificator>(item); });
}
