/*
 * Drives monitor-item alerting end to end. A scripted check item records a fixed list of statuses,
 * and the notification path mails each alert to a local STARTTLS peer that requires a login. SetUp
 * installs the notificator, starts the peer, writes SMTP options that point at it and saves two
 * templates. Each test then runs items to the end, waits for the mail threads and compares the
 * subject and first body line of what arrived. The cases pin down when a failure alert is due,
 * when a recovery follows, how templates are chosen, and that the sound and program actions run
 * along with the mail.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <thread>

#include "AlertSound.h"
#include "MailTestSupport.h"
#include "PeerProcess.h"
#include "TempDataFolder.h"
#include "UnitNotification.h"
#include "UnitSendMailThread.h"
#include "UnitTMailTemplate.h"

namespace {

using namespace std::chrono_literals;

// One-letter aliases keep the status scripts in the cases below short.
constexpr uint8_t E = StatusError, O = StatusOK;

// The subject and the first line of the body.
std::string AlertText(const ReceivedMail& m) {
  // When the body has a single line, find_first_of gives npos and substr takes the whole body. For
  // example, subject "DOWN web1" with body "check 3 Error\r\n..." gives "DOWN web1: check 3
  // Error".
  return m.Subject + ": " + m.Body.substr(0, m.Body.find_first_of("\r\n"));
}

// A check type of the tests' own: its checks report the given statuses in
// turn, then the next check waits until the item is stopped, so that a run
// records exactly those results.
class ScriptedCheckItem : public TbaseMonitorItem {
 public:
  // Interval 0 makes checks follow one another without a pause. The name gives the ItemName seen
  // in every subject. FailedTimes and ResetReminder are overridden per case.
  explicit ScriptedCheckItem(std::vector<uint8_t> statuses) : statuses_(std::move(statuses)) {
    Name = "web1";
    Host = "http://web1.example.test/";
    Interval = 0;
    MaxrecordListed = 99;
    FailedTimes = 3;
    ResetReminder = true;
  }
  void CreateClient() override {}
  void FreeClient() override {}
  // next_ counts every call, including the one past the end of the script. That extra call parks
  // the worker and raises waiting_, so RunToEnd knows every scripted result is recorded. It
  // returns only once Stop has set StateStopped. Descriptions number checks from 1, which gives
  // the "check N" in the expected alerts.
  void DoCheck() override {
    const size_t i = next_++;
    if (i >= statuses_.size()) {
      waiting_ = true;
      while (State != StateStopped) std::this_thread::sleep_for(5ms);
      waiting_ = false;
      return;
    }
    Current.Status = statuses_[i];
    Current.Description = "check " + std::to_string(i + 1);
  }

  // Runs the item until all its statuses are recorded, then stops it and
  // waits for its worker to end.
  void RunToEnd() {
    Start();
    // Only the call after the last status raises waiting_, so seeing it means every scripted check
    // has run.
    PollUntil([&] { return waiting_.load(); }, 30s, 5ms);
    ASSERT_TRUE(waiting_) << "the checks did not run";
    Stop();
    // The worker must be gone before the caller releases the item or starts it again.
    PollUntil([&] { return !IsWorkerAlive(); }, 30s, 5ms);
    ASSERT_FALSE(IsWorkerAlive());
  }

  // Another run with new statuses.
  void Restart(std::vector<uint8_t> statuses) {
    // Called only between runs, after RunToEnd has seen the worker end, so the plain vector can be
    // replaced without racing DoCheck.
    statuses_ = std::move(statuses);
    next_ = 0;
    RunToEnd();
  }

 private:
  std::vector<uint8_t> statuses_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> waiting_{false};
};

class NotificatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallNotificator();
    peer_ = StartTlsPeer(data_.Root());
    ASSERT_TRUE(peer_->Started());
    // The peer is started first so that its port is known when the SMTP options are written.
    WriteSmtpOptions("127.0.0.1", peer_->Port(), true, true, kPeerUser, kPeerPassword);
    TMailTemplateList list;
    // Items ask for "down" and "UP". The recovery mails still get the "up" template, so template
    // names match regardless of case.
    list.Add({"down", "DOWN <%ItemName%>", "<%Description%> <%Status%>"});
    list.Add({"up", "UP <%ItemName%>", "<%Description%> <%Status%>"});
    list.SaveAll();
  }
  void TearDown() override { SetNotifierFactory(nullptr); }

  static ScriptedCheckItem* NewItem(std::vector<uint8_t> statuses) {
    auto* item = new ScriptedCheckItem(std::move(statuses));
    item->MailAlert = item->MailAlertR = true;
    item->MailAdd = "ops@example.test";
    // Two address lines, so each recovery mail goes to two recipients, as the last loop of the
    // first test checks.
    item->MailAddR = "ops@example.test\r\nboss@example.test";
    item->MailTemplate = "down";
    item->MailTemplateR = "UP";
    return item;
  }

  // The subjects and bodies of every mail received, sorted.
  std::vector<std::string> Alerts() {
    // Waiting for the mail threads first means every alert the run queued has reached the peer
    // before the list is read.
    EXPECT_TRUE(WaitForMailThreads(30s));
    std::vector<std::string> alerts;
    for (const ReceivedMail& m : peer_->Mails()) alerts.push_back(AlertText(m));
    std::sort(alerts.begin(), alerts.end());
    return alerts;
  }

  TempDataFolder data_;
  std::unique_ptr<SmtpPeer> peer_;
};

struct AlertCase {
  int32_t FailedTimes;
  bool ResetReminder;
  std::vector<uint8_t> Statuses;
  std::vector<std::string> Expected;  // sorted
};

TEST_F(NotificatorTest, OneFailureAlertPerEpisodeAndOneRecovery) {
  // Failures accumulate across OK results until the FailedTimes-th one alerts. For example,
  // {E,O,E,O,E} with 3 alerts only at check 5, and no recovery follows because nothing comes after
  // it. After a recovery, ResetReminder true lets a new episode alert again (check 7), while false
  // does not, and a second OK sends no second UP. FailedTimes 0 never alerts. The raw values 2 and
  // 7 neither count as failures nor recover, so the second E, at check 4, is the one that reaches
  // 2.
  const std::vector<AlertCase> cases = {
      {3, true, {E, O, E, O, E}, {"DOWN web1: check 5 Error"}},
      {3, true, {E, E, E, O, E, E, E}, {"DOWN web1: check 3 Error", "DOWN web1: check 7 Error", "UP web1: check 4 OK(Recovered)"}},
      {3, false, {E, E, E, O, E, E, E, O}, {"DOWN web1: check 3 Error", "UP web1: check 4 OK(Recovered)"}},
      {1, true, {E, E, O, O, E}, {"DOWN web1: check 1 Error", "DOWN web1: check 5 Error", "UP web1: check 3 OK(Recovered)"}},
      {0, true, {E, E, E}, {}},
      {2, true, {E, 2, 7, E, 2, O}, {"DOWN web1: check 4 Error", "UP web1: check 6 OK(Recovered)"}},
  };
  size_t seen = 0;
  for (const AlertCase& c : cases) {
    ScriptedCheckItem* item = NewItem(c.Statuses);
    item->FailedTimes = c.FailedTimes;
    item->ResetReminder = c.ResetReminder;
    item->RunToEnd();
    item->Release();
    ASSERT_TRUE(WaitForMailThreads(30s));
    // Every case sends the same subjects, so take what arrived since the previous one.
    std::vector<ReceivedMail> mails = peer_->Mails();
    std::vector<std::string> got;
    for (size_t i = seen; i < mails.size(); ++i) got.push_back(AlertText(mails[i]));
    std::sort(got.begin(), got.end());
    seen = mails.size();
    EXPECT_EQ(got, c.Expected) << "FailedTimes " << c.FailedTimes << ", ResetReminder " << c.ResetReminder;
  }
  // Recovery mails reach both MailAddR lines; failure mails reach only the single MailAdd.
  for (const ReceivedMail& m : peer_->Mails())
    EXPECT_EQ(m.Recipients.size(), m.Subject.starts_with("UP") ? 2u : 1u) << m.Subject;
}

TEST_F(NotificatorTest, StartingAgainBeginsWithFreshCounters) {
  // With FailedTimes 3, four errors in total would alert if the count survived Start. The empty
  // result shows that each run starts counting from zero.
  ScriptedCheckItem* item = NewItem({E, E});
  item->RunToEnd();
  item->Restart({E, E});
  item->Release();
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(NotificatorTest, MissingOrRepeatedTemplateStillAlertsAndMonitoringGoesOn) {
  // The two sections differ only in case. The lookup of "down" ignores case and the later [DOWN]
  // wins, which gives "second web1: b".
  WriteFileText(GetDataFolder() + std::string(kTemplateFileName),
                "[Down]\r\nSubject=first <%ItemName%>\r\nBody=b\r\n[DOWN]\r\nSubject=second <%ItemName%>\r\nBody=b\r\n");
  // The stores are read again so the hand-written template file takes effect, and the SMTP options
  // are then written once more for the peer.
  OpenStores();
  WriteSmtpOptions("127.0.0.1", peer_->Port(), true, true, kPeerUser, kPeerPassword);
  ScriptedCheckItem* item = NewItem({E, O, O, O});
  item->FailedTimes = 1;
  item->MailTemplate = "down";
  // An empty recovery template falls back to the built-in text. That text sorts first among the
  // alerts because '[' precedes 's'.
  item->MailTemplateR = "";
  item->RunToEnd();
  EXPECT_EQ(item->CheckCount, 4u);  // the checks after the alerts were recorded too
  item->Release();

  const std::vector<std::string> alerts = Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], "[Tovrin Website Monitor] Notification Email for web1: Monitoring Item Name: web1");
  EXPECT_EQ(alerts[1], "second web1: b");
}

TEST_F(NotificatorTest, SoundAndProgramActionsRunWithTheMail) {
  const std::string dir = data_.Root() + "alert tools";
  std::filesystem::create_directories(dir);
  const std::string out = dir + "/ran.txt";
  const std::string script = dir + "/on-alert.sh";
  // The script writes to a temporary file and renames it, so PollUntil never sees a half-written
  // result.
  WriteFileText(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
  ::chmod(script.c_str(), 0755);

  ScriptedCheckItem* item = NewItem({E, O});
  item->FailedTimes = 1;
  item->MailAlertR = false;
  item->PlaySound = true;
  // The sound file does not exist. The mail and the program must still go out, and the player must
  // still become idle.
  item->SoundFile = data_.Root() + "no such sound.wav";
  item->RunProgram = true;
  // Surrounding blanks and the trailing line break are dropped, each argument loses its leading
  // slash, and the quotes keep "two words" as one argument, as the expected file content shows.
  item->ProgramPath = " \t" + script + " /first /\"two words\"\r\n";
  item->RunProgramR = true;
  item->ProgramPathR = "";
  item->RunToEnd();
  item->Release();

  EXPECT_EQ(Alerts(), (std::vector<std::string>{"DOWN web1: check 1 Error"}));
  PollUntil([&] { return std::filesystem::exists(out); }, 20s, 20ms);
  EXPECT_EQ(ReadFileText(out), "first\ntwo words\n");
  EXPECT_TRUE(WaitForAlertSoundIdle(20s));
}

}  // namespace
