#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QStyle>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "CheckTypes.h"
#include "Images.h"
#include "QtOwnerThread.h"
#include "UnitMain.h"
#include "UnitPublicFunctions.h"

int main(int argc, char* argv[]) {
  // A folder that cannot be created shows up later, when a file in it is written.
  try {
    CreateDataFolders();
  } catch (const std::exception&) {
  }
  OpenStores();

  QApplication app(argc, argv);
  // Qt takes the user's locale for the C library; the stores and the checks
  // read and write numbers in the C form.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  QApplication::setWindowIcon(Images::Application());
  QApplication::setQuitOnLastWindowClosed(false);
  // Tahoma is rarely installed here; DejaVu Sans at 9 points is about its 8-point size.
  QFont font(QStringList{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")},
             9);
  QApplication::setFont(font);

  RegisterCheckTypes();
  // Lives until the process ends: workers may still wait in it.
  auto* owner = new TQtOwnerThread;
  SetOwnerThread(owner);

  auto* window = new TfrmMain;
  window->setGeometry(
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), window->screen()->availableGeometry()));
  window->show();
  const int rc = QApplication::exec();
  // Items are not stopped one by one; their workers end with the process,
  // without running static destructors under their feet.
  std::fflush(nullptr);
  std::_Exit(rc);
}
