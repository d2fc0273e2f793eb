// Builds the main window on the data folder of $HALVORIX_COMMON_APPDATA,
// lets its items run for a while and saves pictures of the main window, the
// status panel, the item editor of every service type and the small dialogs.
// Usage: desktop_screenshots <output folder> [seconds to run first]
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "CheckTypes.h"
#include "ConnStringBuilder.h"
#include "ItemListModel.h"
#include "QtOwnerThread.h"
#include "UnitContact.h"
#include "UnitEditItem.h"
#include "UnitMain.h"
#include "UnitPanelStatusV2.h"
#include "UnitPublicFunctions.h"

namespace {

// Runs a nested event loop until a single-shot timer quits it, so timers, repaints and the items'
// own work keep going during the pause, unlike a plain sleep.
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Waits 150 ms first so pending layout and paint events land before grab renders the widget. A
// failed write is reported on stderr and a good one prints its path on stdout; either way the run
// continues.
void Save(QWidget* widget, const QString& file) {
  Wait(150);
  if (!widget->grab().save(file))
    std::cerr << "cannot write " << file.toStdString() << '\n';
  else
    std::cout << file.toStdString() << '\n';
}

// Returns the first listed item of the given service type, or nullptr when there is none; every
// caller checks the result.
TbaseMonitorItem* FirstOfType(TfrmMain& window, int type) {
  for (TbaseMonitorItem* item : window.ListedItems())
    if (item->ServiceType == type) return item;
  return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::cerr << "usage: desktop_screenshots <output folder> [seconds]\n";
    return 2;
  }
  CreateDataFolders();
  OpenStores();
  QApplication app(argc, argv);
  // Set again after QApplication is built, because building it can apply the environment's locale
  // to C number formatting and parsing.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  QApplication::setFont(QFont(
      QStringList{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")}, 9));
  RegisterCheckTypes();
  auto* owner = new TQtOwnerThread;
  SetOwnerThread(owner);

  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  // Defaults to 12 seconds; a non-numeric argument makes atoi return 0, so there is no run before
  // the pictures.
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 12;

  TfrmMain window;
  window.show();
  Wait(300);
  // Selecting the first type-0 item makes the status panel show that item in the pictures below.
  if (TbaseMonitorItem* web = FirstOfType(window, 0)) window.SelectAndFocusNode(web);
  Wait(seconds * 1000);
  Save(&window, out + QStringLiteral("/main-window.png"));
  Save(window.StatusPanel, out + QStringLiteral("/status-panel-chart.png"));
  // Pages 1 and 2 of ChartPages are the details and failures pages, as the file names record.
  window.StatusPanel->ChartPages->setCurrentIndex(1);
  Save(window.StatusPanel, out + QStringLiteral("/status-panel-details.png"));
  window.StatusPanel->ChartPages->setCurrentIndex(2);
  Save(window.StatusPanel, out + QStringLiteral("/status-panel-failures.png"));
  // The chart of an item that has failed.
  for (TbaseMonitorItem* item : window.ListedItems())
    if (item->GetStatistics().FailCount > 0) {
      // Only the first failing item is pictured; if none has failed, no such picture is written.
      window.SelectAndFocusNode(item);
      Save(window.StatusPanel, out + QStringLiteral("/status-panel-failing-item.png"));
      break;
    }

  // Indexed by service type 0 to 7, the same values passed to FirstOfType.
  static const char* const names[] = {"http", "https", "ftp", "smtp", "pop3", "ping", "dns", "database"};
  for (int type = 0; type < 8; ++type) {
    TfrmEditItem editor(&window);
    editor.ItemNameExists = [&window](const std::string& name) { return window.ItemNameExists(name); };
    // An existing item of this type fills the editor with its settings; otherwise an empty editor
    // is set to the type.
    if (TbaseMonitorItem* item = FirstOfType(window, type))
      window.EditorFromItem(*item, editor);
    else
      editor.SetServiceType(static_cast<uint8_t>(type));
    editor.show();
    Save(&editor, out + QStringLiteral("/editor-%1.png").arg(QString::fromLatin1(names[type])));
    if (type == 0) {
      // Only the type-0 editor also gets pictures of its alert, recovery and other pages.
      for (QWidget* page : {editor.tsAlert, editor.tsAlertRecover, editor.tsOther}) {
        editor.pcAdvanced->setCurrentWidget(page);
        const QString suffix = page == editor.tsAlert   ? QStringLiteral("alert")
                               : page == editor.tsOther ? QStringLiteral("other")
                                                        : QStringLiteral("recovery");
        Save(&editor, out + QStringLiteral("/editor-") + suffix + QStringLiteral(".png"));
      }
    }
  }
  {
    TfrmContact contact(&window);
    contact.show();
    Save(&contact, out + QStringLiteral("/contact.png"));
  }
  {
    TfrmConnStringBuilder builder(&window);
    builder.show();
    Save(&builder, out + QStringLiteral("/connection-string-builder.png"));
  }
  std::fflush(nullptr);
  // _Exit ends the process without running destructors or atexit handlers, so the C streams are
  // flushed by hand first.
  std::_Exit(0);
}
