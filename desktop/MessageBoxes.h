#pragma once

#include <QString>

class QWidget;

// The program's message boxes: one OK button, or Yes and No for a question.
void ShowError(QWidget* parent, const QString& text);
void ShowInformation(QWidget* parent, const QString& text);
void ShowWarning(QWidget* parent, const QString& text);
// A plain box without an icon, for an exception's message.
void ShowMessage(QWidget* parent, const QString& text);
bool AskYesNo(QWidget* parent, const QString& text);
// Said by the commands whose windows are not part of the program yet.
void ShowNotYetAvailable(QWidget* parent, const QString& what);
