/*
 * Helpers for the desktop tests. ModalScript polls every 20 ms for a newly shown modal window and
 * hands each one, once, to the next queued step. Steps close their window through queued calls or
 * ClickLater, so the modal loop returns after the step. The other helpers write item files, read
 * the main window's list through its proxy and model, and start a scripted HTTP server.
 */
#include "DesktopTestKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "DateTimeText.h"
#include "ItemListModel.h"
#include "ItemListProxy.h"
#include "ItemListView.h"
#include "PeerProcess.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitMain.h"
#include "UnitPublicFunctions.h"

ModalScript::ModalScript() {
  connect(&timer_, &QTimer::timeout, this, &ModalScript::Poll);
  // Polling works because a modal dialog's own event loop still fires this timer while the test's
  // code is blocked inside exec.
  timer_.start(20);
}

ModalScript::~ModalScript() = default;

ModalScript& ModalScript::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ModalScript& ModalScript::AnswerBox(int button) {
  // Captures this, so the step must run while the script still exists.
  return Then([this, button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) {
      Unexpected << QStringLiteral("expected a message box, got ") + w->windowTitle();
      return;
    }
    BoxTexts << box->text();
    // A null button is ignored by ClickLater, which leaves the box open.
    ClickLater(box->button(static_cast<QMessageBox::StandardButton>(button)));
  });
}

void ModalScript::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  // Each modal window is handled once. A deleted window's QPointer turns null, so a new window at
  // the same address is not mistaken for it.
  for (const QPointer<QWidget>& w : seen_)
    if (w == modal) return;
  seen_.emplace_back(modal);
  // With no steps left, the window is still closed so the test cannot hang. A message box gets its
  // default button, or else its first; any other window gets a queued reject.
  if (steps_.empty()) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    Unexpected << (box ? box->text() : modal->windowTitle());
    if (box)
      ClickLater(box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton()) : box->buttons().value(0));
    else
      QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    return;
  }
  // The step is removed before it runs, so Done turns true as soon as the last step starts.
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(modal);
}

void ClickLater(QAbstractButton* button) {
  if (button) QTimer::singleShot(0, button, &QAbstractButton::click);
}

ModalScript::Step AnswerFileDialog(const QString& path) {
  return [path](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) return;
    if (path.isEmpty()) {
      QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      return;
    }
    // The dialog ignores a chosen name while its name field has the focus.
    if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
    dialog->selectFile(QDir::cleanPath(path));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  };
}

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // pred is checked before the deadline, so even a timeout of 0 evaluates it once. qWait keeps
  // processing events in between.
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}

void WriteItemFile(const std::vector<ItemSection>& sections) {
  std::string text;
  for (const ItemSection& s : sections) {
    text += "[" + s.Name + "]\r\n";
    for (const std::string& key : s.Keys) text += key + "\r\n";
  }
  WriteFileText(GetDataFolder() + "MonitorItems.txt", text);
  // Reopens the stores so later reads see the new file.
  OpenStores();
}

std::map<std::string, TestFactory>& TestClasses() {
  // A function-local static, so RegisterTestClass objects in any file can fill it during static
  // initialisation, whatever the order.
  static std::map<std::string, TestFactory> classes;
  return classes;
}

std::vector<std::string> ShownNames(const TfrmMain& window) {
  std::vector<std::string> names;
  const TItemListProxy* proxy = window.ItemProxy();
  for (int row = 0; row < proxy->rowCount(); ++row)
    names.push_back(window.ItemModel()->ItemAt(proxy->mapToSource(proxy->index(row, 0)).row())->Name);
  return names;
}

TbaseMonitorItem* ItemNamed(const TfrmMain& window, const std::string& name) {
  for (TbaseMonitorItem* item : window.ListedItems())
    if (item->Name == name) return item;
  return nullptr;
}

void SelectItems(TfrmMain& window, const std::vector<std::string>& names) {
  QItemSelectionModel* selection = window.VSTItemList->selectionModel();
  selection->clearSelection();
  for (const std::string& name : names) {
    const int sourceRow = window.ItemModel()->RowOf(ItemNamed(window, name));
    const QModelIndex index = window.ItemProxy()->mapFromSource(window.ItemModel()->index(sourceRow, 0));
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

int Image(const TfrmMain& window, const std::string& name) {
  return window.ItemModel()->StatusImageIndex(window.ItemModel()->RowOf(ItemNamed(window, name)));
}

std::string CreatedAt(int day) { return "CreateTime=" + DateTimeToStr(EncodeDateTime({2024, 3, day, 10, 0, 0, 0})); }

std::unique_ptr<ScriptedServer> StartHttpServer(const std::string& statusLine, const std::string& body) {
  return std::make_unique<ScriptedServer>([statusLine, body](ScriptedConnection& c) {
    std::string line;
    // Reads and ignores request lines until the blank line after the headers, or until a 5 s read
    // times out.
    while (c.ReadLine(line, std::chrono::seconds(5)) && !line.empty()) {
    }
    c.Send(statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    c.Close();
  });
}

int ClosedPort() { return FreeTcpPort(); }
