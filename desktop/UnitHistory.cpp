/*
 * Shows the history and report for one monitored item: LoadLog reads the item's whole log, sets
 * the time pickers to its span and shows statistics in a status panel. Each range is replayed
 * record by record into a fresh item to get statistics, pausing every few thousand records to
 * handle events behind a cancellable progress dialog. The HTML report replays the chosen range the
 * same way, keeping failed results, and fills a template file. LoadLog must run before the dialog
 * is shown, since showEvent reads Records.
 */
#include "UnitHistory.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "HtmlReport.h"
#include "ItemListModel.h"
#include "ItemListProxy.h"
#include "ItemListView.h"
#include "ItemText.h"
#include "LogRecords.h"
#include "MessageBoxes.h"
#include "TextUtils.h"
#include "UnitPanelStatusV2.h"
#include "UnitPublicFunctions.h"

namespace {

// Records replayed between two looks at the event queue: a few milliseconds
// of work, so the program stays responsive without paying for the event
// loop at every record.
constexpr size_t kRecordsBetweenEvents = 4096;

// Splits a TDateTime into its decoded parts so the date and time pickers can be set separately;
// Combine joins the two picker values back, milliseconds included.
QDate CalendarDay(TDateTime t) {
  const TDateTimeParts p = DecodeDateTime(t);
  return QDate(p.Year, p.Month, p.Day);
}

QTime TimeOfDay(TDateTime t) {
  const TDateTimeParts p = DecodeDateTime(t);
  return QTime(p.Hour, p.Minute, p.Second, p.Millisecond);
}

TDateTime Combine(QDate date, QTime time) {
  return EncodeDateTime({date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()});
}

// The progress of one replay. Until its dialog shows, only events that are
// not user input are handled, so nothing the user does can change the
// records under the replay; once shown, the dialog is modal and its cancel
// button is the one thing the user can reach.
class TReplayProgress {
 public:
  // The bar runs in thousandths (0 to 1000). Auto close and reset are off, so reaching the end
  // neither hides nor rewinds it. The dialog appears only if the replay lasts longer than delayMs.
  TReplayProgress(QWidget* parent, size_t total, int delayMs) : total_(total) {
    dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("正在读取历史记录..."), QStringLiteral("取消"), 0, 1000,
                                                parent);
    dialog_->setWindowTitle(QStringLiteral("历史记录"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(delayMs);
    dialog_->setValue(0);
  }

  // False once the user cancelled.
  bool Step(size_t done) {
    // Progress in thousandths: 8192 done of 20000 gives 409. Using max(total, 1) avoids dividing
    // by zero on an empty period.
    dialog_->setValue(static_cast<int>(done * 1000 / std::max<size_t>(total_, 1)));
    // Until the dialog is visible, user input stays queued, so nothing the user does can change
    // the records mid-replay.
    QCoreApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
    return !dialog_->wasCanceled();
  }

 private:
  size_t total_;
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

TfrmHistory::TfrmHistory(TbaseMonitorItem& item, QWidget* parent) : QDialog(parent), item_(item) {
  setWindowTitle(QStringLiteral("历史记录与报告"));
  CreateControls();
  resize(860, 600);
  // FormCreate: the one row shows the chosen item as the main list does.
  itemModel_->AddItem(&item_);
  itemModel_->TakeStatistics(&item_);
}

TfrmHistory::~TfrmHistory() {
  // The row refers to the item, which the main window owns.
  delete StatusPanel;
}

void TfrmHistory::CreateControls() {
  pcMain = new QTabWidget;
  Report = new QWidget;
  pcMain->addTab(Report, QStringLiteral("报告与历史"));

  itemModel_ = new TItemListModel(this);
  itemProxy_ = new TItemListProxy(itemModel_, this);
  VSTItemList = new TItemListView;
  VSTItemList->SetListModel(itemProxy_);
  // Height for a 20-pixel header and one 21-pixel row, plus the frame on both sides.
  VSTItemList->setFixedHeight(21 + 20 + 2 * VSTItemList->frameWidth());
  VSTItemList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  PanelTimeRange = new QWidget;
  const auto dateEdit = [] {
    auto* edit = new QDateEdit;
    edit->setCalendarPopup(true);
    edit->setMinimumDate(QDate(100, 1, 1));
    return edit;
  };
  const auto timeEdit = [] {
    auto* edit = new QTimeEdit;
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return edit;
  };
  DTPStartDate = dateEdit();
  DTPStartTime = timeEdit();
  DTPEndDate = dateEdit();
  DTPEndTime = timeEdit();
  btnRefresh = new QPushButton(QStringLiteral("刷新"));
  connect(btnRefresh, &QPushButton::clicked, this, &TfrmHistory::btnRefreshClick);
  auto* range = new QHBoxLayout(PanelTimeRange);
  range->setContentsMargins(0, 0, 0, 0);
  range->addWidget(new QLabel(QStringLiteral("从:")));
  range->addWidget(DTPStartDate);
  range->addWidget(DTPStartTime);
  range->addSpacing(12);
  range->addWidget(new QLabel(QStringLiteral("到:")));
  range->addWidget(DTPEndDate);
  range->addWidget(DTPEndTime);
  range->addSpacing(12);
  range->addWidget(btnRefresh);
  range->addStretch(1);

  PanelChart = new QWidget;
  PanelChartCaption = new QLabel(QStringLiteral("没有历史数据"));
  PanelChartCaption->setAlignment(Qt::AlignCenter);
  auto* chart = new QVBoxLayout(PanelChart);
  chart->setContentsMargins(0, 0, 0, 0);
  chart->addWidget(PanelChartCaption);

  auto* page = new QVBoxLayout(Report);
  page->addWidget(VSTItemList);
  page->addWidget(PanelTimeRange);
  page->addWidget(PanelChart, 1);

  btnHtmlReport = new QPushButton(QStringLiteral("生成 HTML 报告..."));
  btnClearLog = new QPushButton(QStringLiteral("删除全部日志"));
  btnClose = new QPushButton(QStringLiteral("关闭"));
  connect(btnHtmlReport, &QPushButton::clicked, this, &TfrmHistory::btnHtmlReportClick);
  connect(btnClearLog, &QPushButton::clicked, this, &TfrmHistory::btnClearLogClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHtmlReport);
  buttons->addWidget(btnClearLog);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcMain, 1);
  layout->addLayout(buttons);

}

// Each call discards the old panel and builds a new one, so no results from a previous range
// remain. The "no history" caption is hidden once a panel exists.
void TfrmHistory::ReplaceStatusPanel() {
  delete StatusPanel;
  StatusPanel = new TStatusPanelV2(PanelChart);
  PanelChart->layout()->addWidget(StatusPanel);
  PanelChartCaption->hide();
}

TDateTime TfrmHistory::PeriodStart() const { return Combine(DTPStartDate->date(), DTPStartTime->time()); }

TDateTime TfrmHistory::PeriodEnd() const { return Combine(DTPEndDate->date(), DTPEndTime->time()); }

void TfrmHistory::SetPeriod(TDateTime start, TDateTime end) {
  DTPStartDate->setDate(CalendarDay(start));
  DTPStartTime->setTime(TimeOfDay(start));
  DTPEndDate->setDate(CalendarDay(end));
  DTPEndTime->setTime(TimeOfDay(end));
}

// On an empty log it returns before any panel is made, so the caption stays up. Otherwise the
// pickers span the first to the last record, but the statistics first shown run from the first
// record up to now.
void TfrmHistory::LoadLog(const std::string& itemName) {
  itemName_ = itemName;
  logPath_ = GetLogFileName(itemName);
  Records = std::make_shared<const TLogRecords>(ReadLogRecords(logPath_));
  if (Records->Empty()) return;
  SetPeriod(Records->TimeAt(0), Records->TimeAt(Records->Count() - 1));
  ReplaceStatusPanel();
  ShowRange(Records->TimeAt(0), Now());
}

bool TfrmHistory::ReplayRange(TbaseMonitorItem& item, TDateTime start, TDateTime end, TKeep keep) {
  return Replay(item, TLogPeriod(Records, start, end), keep);
}

// Step runs at every 4096th record (4096, 8192, ...), so a period with fewer records never calls
// it. The start time is set from the first record before its result is replayed. A cancel returns
// false and leaves the item partly replayed. TKeep decides whether each result is kept: every
// result, only those with StatusError, or none.
bool TfrmHistory::Replay(TbaseMonitorItem& item, const TLogPeriod& period, TKeep keep) {
  TReplayProgress progress(this, period.Count(), ProgressDelayMs);
  for (size_t i = 0; i < period.Count(); ++i) {
    if ((i + 1) % kRecordsBetweenEvents == 0 && !progress.Step(i + 1)) return false;
    if (i == 0) item.SetStartTime(period.TimeAt(0));
    const bool failed = period.StatusAt(i) == StatusError;
    item.ReplayResult(period.At(i), keep == TKeep::All || (keep == TKeep::FailuresOnly && failed));
  }
  return true;
}

// The replayed item is only a source of statistics, so nothing is kept. The period goes to the
// panel by shared pointer, which keeps the records alive there. After a cancel, or with no panel,
// nothing is shown.
void TfrmHistory::ShowRange(TDateTime start, TDateTime end) {
  auto period = std::make_shared<const TLogPeriod>(Records, start, end);
  auto replayed = std::make_unique<TbaseMonitorItem>();
  if (!Replay(*replayed, *period, TKeep::None) || !StatusPanel) return;
  StatusPanel->ShowStatistics(replayed->GetStatistics());
  StatusPanel->ShowResults(std::move(period));
}

// Always makes a new panel, even for an empty log, so a refresh after clearing shows an empty
// panel.
void TfrmHistory::btnRefreshClick() {
  ReplaceStatusPanel();
  ShowRange(PeriodStart(), PeriodEnd());
}

// ReportTemplatePath wins when set. Otherwise report.html beside the program is used if it exists,
// or else the installed copy if that exists. When neither exists, the path beside the program is
// returned, so the open error names that path.
QString TfrmHistory::TemplatePath() const {
  if (!ReportTemplatePath.isEmpty()) return ReportTemplatePath;
  const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/report.html");
  const QString installed = QStringLiteral(HALVORIX_DATA_DIR "/report.html");
  return QFile::exists(besideProgram) || !QFile::exists(installed) ? besideProgram : installed;
}

// The name, type, host and interval come from the real item; the statistics and history come from
// the replayed one. Failure details are left out unless the FailureDetail option is set.
std::string TfrmHistory::ReportText(TbaseMonitorItem& replayed) {
  const QString path = TemplatePath();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open the report template " + FromQ(path) + ": " + FromQ(file.errorString()));
  const QByteArray bytes = file.readAll();
  TReportItem subject;
  subject.Name = item_.Name;
  subject.ServiceType = item_.ServiceType;
  subject.Host = TargetText(item_);
  subject.Interval = item_.Interval;
  subject.Start = PeriodStart();
  subject.End = PeriodEnd();
  return BuildReportText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), subject,
                         replayed.GetStatistics(),
                         replayed.History, OptionStore().ReadBool(Opt::Report, "FailureDetail", false));
}

// The text is built before the save dialog opens, so a template error shows up before the user is
// asked for a file. A non-empty report always ends in CRLF. QSaveFile replaces the target only on
// a successful commit.
void TfrmHistory::BuildHtmlReport(TbaseMonitorItem& replayed) {
  std::string text = NormaliseLineBreaks(ReportText(replayed));
  if (!text.empty() && !text.ends_with("\r\n")) text += "\r\n";
  QFileDialog sdReport(this);
  sdReport.setAcceptMode(QFileDialog::AcceptSave);
  sdReport.setFileMode(QFileDialog::AnyFile);
  sdReport.setNameFilter(QStringLiteral("HTML format (*.htm)"));
  sdReport.setDefaultSuffix(QStringLiteral("htm"));
  if (sdReport.exec() != QDialog::Accepted || sdReport.selectedFiles().isEmpty()) return;
  const QString path = sdReport.selectedFiles().front();
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !out.commit())
    throw std::runtime_error("Cannot write the report " + FromQ(path) + ": " + FromQ(out.errorString()));
}

// FailuresOnly keeps only failed results in the replayed History, for the report. A cancelled
// replay produces no report, and any thrown error is shown in a message box.
void TfrmHistory::btnHtmlReportClick() {
  try {
    auto replayed = std::make_unique<TbaseMonitorItem>();
    if (ReplayRange(*replayed, PeriodStart(), PeriodEnd(), TKeep::FailuresOnly)) BuildHtmlReport(*replayed);
  } catch (const std::exception& e) {
    ShowError(this, ToQ(e.what()));
  }
}

void TfrmHistory::btnClearLogClick() {
  if (!AskYesNo(this, QStringLiteral("Delete all logs of ") + ToQ(itemName_) + QStringLiteral(", are you sure?")))
    return;
  // O_TRUNC empties the log and O_CREAT makes it if it is missing (mode 0664); the file is only
  // opened and closed, never written.
  const int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (fd < 0) {
    ShowError(this, ToQ("Cannot empty the log file " + logPath_ + ": " + std::strerror(errno)));
    return;
  }
  ::close(fd);
  // The records in memory are replaced with an empty set to match the emptied file, and the
  // refresh then shows an empty panel.
  Records = std::make_shared<TLogRecords>();
  btnRefreshClick();
}

void TfrmHistory::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Warns at most once per dialog. The zero-delay timer defers the message box until the show
  // event has finished, so the dialog is on screen first.
  if (Records->SkippedLines > 0 && !skippedWarned_) {
    skippedWarned_ = true;
    QTimer::singleShot(0, this, &TfrmHistory::WarnAboutSkippedLines);
  }
}

void TfrmHistory::WarnAboutSkippedLines() {
  ShowWarning(this, QStringLiteral("%1 line(s) of the log file %2 could not be read and are left out; the first is line %3.")
                        .arg(Records->SkippedLines)
                        .arg(ToQ(logPath_))
                        .arg(Records->FirstSkippedLine));
}
