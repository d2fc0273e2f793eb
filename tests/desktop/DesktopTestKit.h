#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QObject;
class QWidget;
class TfrmMain;
class TbaseMonitorItem;

// Plays the user's part in modal dialogs: each step is given the next modal
// window that opens and must close it (ClickLater on one of its buttons).
// Message boxes that open without a step are answered with their default
// button and recorded as unexpected.
class ModalScript : public QObject {
  Q_OBJECT
 public:
  using Step = std::function<void(QWidget*)>;
  ModalScript();
  ~ModalScript() override;

  ModalScript& Then(Step step);
  // A message box: its text is recorded and the button of the given role
  // (QMessageBox::StandardButton) pressed.
  ModalScript& AnswerBox(int button);
  bool Done() const { return steps_.empty(); }

  QStringList BoxTexts;
  QStringList Unexpected;

 private:
  void Poll();
  std::deque<Step> steps_;
  std::vector<QPointer<QWidget>> seen_;
  QTimer timer_;
};

// Clicks the button from the event loop, after the current step returned.
void ClickLater(QAbstractButton* button);

// Answers a file dialog with the path as if typed into its name field and
// confirmed; an empty path cancels the dialog.
ModalScript::Step AnswerFileDialog(const QString& path);

// Runs the event loop until pred holds; false on timeout.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 15000);

// Sections of an item file: name -> keys in order ("Key=Value").
struct ItemSection {
  std::string Name;
  std::vector<std::string> Keys;
};
// Writes MonitorItems.txt of the current data folder and opens the stores again.
void WriteItemFile(const std::vector<ItemSection>& sections);

// The registry of the test classes; main runs the one named on its command line.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::map<std::string, TestFactory>& TestClasses();
template <typename T>
struct RegisterTestClass {
  explicit RegisterTestClass(const char* name) {
    TestClasses()[name] = [] { return std::make_unique<T>(); };
  }
};

// The rows of the list in their shown order, by item name.
std::vector<std::string> ShownNames(const TfrmMain& window);
TbaseMonitorItem* ItemNamed(const TfrmMain& window, const std::string& name);
// Selects the rows of the named items (list order does not matter).
void SelectItems(TfrmMain& window, const std::vector<std::string>& names);
// The status picture index the list shows for the named item.
int Image(const TfrmMain& window, const std::string& name);
// An item file key: created at 10:00 on that day of March 2024.
std::string CreatedAt(int day);

class ScriptedServer;
// A web server on loopback that answers every request with the status line
// and body given (HTTP/1.1, then closes).
std::unique_ptr<ScriptedServer> StartHttpServer(const std::string& statusLine, const std::string& body = "ok");
// A TCP port on 127.0.0.1 where nothing listens.
int ClosedPort();
