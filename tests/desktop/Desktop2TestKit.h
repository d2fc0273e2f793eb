#pragma once

#include <QString>

#include "DesktopTestKit.h"

// Answers a file dialog with the path as if typed into its name field and
// confirmed; an empty path cancels the dialog.
ModalScript::Step AnswerFileDialog(const QString& path);
