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

class QDialog;
class QDialogButtonBox;
class QPushButton;
// The "确定" (default) and "取消" buttons of a small dialog, wired to accept
// and reject; extra buttons may be added to the box afterwards.
QDialogButtonBox* AddOkCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);
