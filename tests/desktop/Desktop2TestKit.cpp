#include "Desktop2TestKit.h"

#include <QDir>
#include <QFileDialog>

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
