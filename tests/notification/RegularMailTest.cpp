#include <gtest/gtest.h>

#include "MailTestSupport.h"
#include "OwnerThread.h"
#include "TempDataFolder.h"
#include "UnitRegularMail.h"
#include "UnitSendMailThread.h"

namespace {

using namespace std::chrono_literals;

void SetReport(bool on, int32_t minutes) {
  OptionStore().WriteBool(Opt::RegEmail, "SendRegEmail", on);
  OptionStore().WriteInteger(Opt::RegEmail, "Interval", minutes);
}

TEST(RegularMailTest, ReportsFollowTheOptionsAndTheInterval) {
  TempDataFolder data;
  auto peer = StartTlsPeer(data.Root());
  ASSERT_TRUE(peer->Started());
  WriteSmtpOptions("127.0.0.1", peer->Port());
  OptionStore().WriteString(Opt::RegEmail, "SendTo", "admin@example.test\r\nlead@example.test");
  OptionStore().WriteString(Opt::RegEmail, "Subject", "");
  SetProgramTitle(std::string(kDesktopProgramTitle));
  SetReport(false, 30);

  TMainLoop loop;
  TRegularMail regular(loop);
  // Off: the option is looked at every second, nothing is sent.
  loop.RunUntil([] { return false; }, 1500ms);
  EXPECT_EQ(regular.TimerInterval(), 1000u);
  EXPECT_TRUE(WaitForMailThreads(30s));
  EXPECT_EQ(peer->Mails().size(), 0u);

  // Switched on: a report within about a second, then every 30 minutes.
  SetReport(true, 30);
  ASSERT_TRUE(loop.RunUntil([&] { return peer->Mails().size() == 1; }, 20s));
  EXPECT_EQ(regular.TimerInterval(), 30u * 60000u);
  const ReceivedMail first = peer->Mails()[0];
  EXPECT_EQ(first.Subject, "Email from Tovrin Website Monitor");
  EXPECT_EQ(first.Body, "");
  EXPECT_EQ(first.Recipients, (std::vector<std::string>{"admin@example.test", "lead@example.test"}));

  // Off while reporting: the tick sends nothing and keeps the period.
  SetReport(false, 10);
  regular.TimerTick();
  EXPECT_EQ(regular.TimerInterval(), 30u * 60000u);

  // On again with another interval: the tick sends and takes the new period.
  SetReport(true, 10);
  OptionStore().WriteString(Opt::RegEmail, "Subject", "still alive");
  regular.TimerTick();
  EXPECT_EQ(regular.TimerInterval(), 10u * 60000u);

  // 0 minutes: one more report, then the timer stops.
  SetReport(true, 0);
  regular.TimerTick();
  EXPECT_EQ(regular.TimerInterval(), 0u);

  ASSERT_TRUE(WaitForMailThreads(30s));
  ASSERT_EQ(peer->Mails().size(), 3u);
  EXPECT_EQ(peer->Mails()[2].Subject, "still alive");
}

}  // namespace
