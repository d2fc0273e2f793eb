#pragma once

#include <QString>

class QWidget;

// The File menu's configuration backup: the three data files as they are
// on disk, in one file the user chooses, and back. Failures are shown in an
// error box; nothing is reloaded after an import.
void ExportConfigurationDialog(QWidget* parent);
void ImportConfigurationDialog(QWidget* parent);

// The steps behind the dialogs. Both throw std::runtime_error with the
// message to show. A data file that does not exist yet is taken as empty.
void ExportConfigurationTo(const QString& backupPath);
// The number of data files replaced (fewer than three when the backup has
// fewer blocks).
int ImportConfigurationFrom(const QString& backupPath);
