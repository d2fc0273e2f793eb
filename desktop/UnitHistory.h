#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "LogRecords.h"
#include "UnitBaseMonitorItem.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class TItemListModel;
class TItemListProxy;
class TItemListView;
class TStatusPanelV2;

// The history window of one item: its log read back once, any period of it
// replayed into a fresh item whose statistics and history a status panel
// shows or an HTML report writes out, and the log emptied on request.
class TfrmHistory : public QDialog {
  Q_OBJECT
 public:
  // item is the one the history command chose; it outlives the window.
  explicit TfrmHistory(TbaseMonitorItem& item, QWidget* parent = nullptr);
  ~TfrmHistory() override;

  // Reads the item's log into Records and shows all of it. Blank lines are
  // ignored and lines whose time cannot be read are left out and counted;
  // the window warns about them when it opens. Throws when the file cannot
  // be read.
  void LoadLog(const std::string& itemName);
  // Which replayed results the item keeps in its History. The report lists
  // only the failures and the panel shows the records themselves, so
  // neither needs a copy of a whole long log.
  enum class TKeep { All, FailuresOnly, None };
  // Feeds the records of the period into item, in file order. A long replay
  // shows a progress dialog with a cancel button and lets the program serve
  // its events now and then; false when the user cancelled.
  bool ReplayRange(TbaseMonitorItem& item, TDateTime start, TDateTime end, TKeep keep = TKeep::All);
  // Shows the statistics of the period and its records.
  void ShowRange(TDateTime start, TDateTime end);
  // The report of the replayed item (its History holding at least the
  // failures): the template read and filled in. Throws when the template
  // cannot be read.
  std::string ReportText(TbaseMonitorItem& replayed);
  // ReportText, then the save dialog (asks before overwriting); the chosen
  // file gets the report with CR LF line ends.
  void BuildHtmlReport(TbaseMonitorItem& replayed);

  void btnRefreshClick();
  void btnHtmlReportClick();
  void btnClearLogClick();

  // The period of the pickers: a date picker's day plus its time picker's time of day.
  TDateTime PeriodStart() const;
  TDateTime PeriodEnd() const;
  void SetPeriod(TDateTime start, TDateTime end);

  // The template the report is built from; empty: "report.html" beside the
  // program, else in the installed data folder.
  QString ReportTemplatePath;
  // How long a replay runs before its progress dialog shows.
  int ProgressDelayMs = 500;

  // The whole log as last read, with the count of lines left out; never
  // null. The status panel may still show the records it was given when
  // the log is read again or emptied.
  std::shared_ptr<const TLogRecords> Records = std::make_shared<TLogRecords>();

  QTabWidget* pcMain;
  QWidget* Report;
  TItemListView* VSTItemList;
  QWidget* PanelTimeRange;
  QDateEdit *DTPStartDate, *DTPEndDate;
  QTimeEdit *DTPStartTime, *DTPEndTime;
  QPushButton* btnRefresh;
  QWidget* PanelChart;
  QLabel* PanelChartCaption;
  TStatusPanelV2* StatusPanel = nullptr;
  QPushButton *btnHtmlReport, *btnClearLog, *btnClose;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  bool Replay(TbaseMonitorItem& item, const TLogPeriod& period, TKeep keep);
  void ReplaceStatusPanel();
  void WarnAboutSkippedLines();
  QString TemplatePath() const;

  TbaseMonitorItem& item_;
  std::string itemName_;
  std::string logPath_;
  TItemListModel* itemModel_;
  TItemListProxy* itemProxy_;
  bool skippedWarned_ = false;
};
