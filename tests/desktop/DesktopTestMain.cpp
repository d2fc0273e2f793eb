// Runs one test class (named as the first argument) of the desktop tests on
// Qt's offscreen platform; the other arguments go to Qt Test.
#include <QApplication>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "CheckTypes.h"
#include "DesktopTestKit.h"
#include "QtOwnerThread.h"

int main(int argc, char* argv[]) {
  if (argc < 2 || !TestClasses().count(argv[1])) {
    std::cerr << "usage: desktop_tests <class> [Qt Test options]; classes:";
    for (const auto& [name, factory] : TestClasses()) std::cerr << ' ' << name;
    std::cerr << '\n';
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setQuitOnLastWindowClosed(false);
  RegisterCheckTypes();
  // Lives until the process ends: workers may still wait in it.
  SetOwnerThread(new TQtOwnerThread);

  std::unique_ptr<QObject> test = TestClasses()[argv[1]]();
  // Qt Test sees the program name and the options after the class.
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  const int rc = QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
  // Workers of items given up in the tests may still be finishing a check;
  // the process ends without running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(rc);
}
