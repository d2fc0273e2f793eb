/*
 * Copies the three data files into one backup file and back. Export reads every data file into a
 * backup text and writes it in one replace. Import reads and parses the backup, turns each refusal
 * into a runtime_error with the message to show, and writes each block over the data file at the
 * same position. The dialog functions wrap these in a file dialog and show any exception's text in
 * an error box.
 */
#include "ConfigTransfer.h"

#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConfigBackup.h"
#include "ItemText.h"
#include "MessageBoxes.h"
#include "UnitMain.h"
#include "UnitPublicFunctions.h"

namespace {

const QString kBackupFilter = QStringLiteral("Backup File (*.bak)");

// This order fixes which block belongs to which file; export and import both take it from here.
std::vector<std::string> DataFiles() {
  return {ItemStore().FileName(), OptionStore().FileName(), TemplateStore().FileName()};
}

// With missingIsEmpty a file that does not exist reads as empty; otherwise it fails to open and
// throws. An error during readAll throws too, so no partial text is returned.
std::string ReadWholeFile(const QString& path, bool missingIsEmpty) {
  QFile file(path);
  if (missingIsEmpty && !file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read " + FromQ(path) + ": " + FromQ(file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Cannot read " + FromQ(path) + ": " + FromQ(file.errorString()));
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Replaces the file as a whole: a failure leaves the old content in place.
void WriteWholeFile(const QString& path, const std::string& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !file.commit())
    throw std::runtime_error("Cannot write " + FromQ(path) + ": " + FromQ(file.errorString()));
}

std::string BackupOfDataFiles() {
  std::vector<std::string> texts;
  for (const std::string& file : DataFiles()) texts.push_back(ReadWholeFile(ToQ(file), true));
  return BuildBackup(kApplicationTitle, texts);
}

}  // namespace

void ExportConfigurationTo(const QString& backupPath) { WriteWholeFile(backupPath, BackupOfDataFiles()); }

int ImportConfigurationFrom(const QString& backupPath) {
  const TBackupContent content = ParseBackup(ReadWholeFile(backupPath, false), kApplicationTitle);
  const std::string path = FromQ(backupPath);
  // Every refusal throws before any data file is touched, so a refused backup leaves all three as
  // they were.
  switch (content.Check) {
    case TBackupCheck::Valid: break;
    case TBackupCheck::Empty: throw std::runtime_error("The backup file " + path + " is empty");
    case TBackupCheck::WrongTitle:
      throw std::runtime_error(path + " is not a valid " + kApplicationTitle + " backup file!");
    case TBackupCheck::TooManySeparators:
      throw std::runtime_error(path + " holds more blocks than the three data files: a data file line ends a block "
                                      "early, so nothing was restored");
  }
  const std::vector<std::string> targets = DataFiles();
  // Blocks never outnumber the three targets, since ParseBackup runs with its default of three.
  // Files are replaced one by one: a backup with two separators rewrites the item and option files
  // and leaves the templates alone.
  for (size_t i = 0; i < content.Blocks.size(); ++i) WriteWholeFile(ToQ(targets[i]), content.Blocks[i]);
  return static_cast<int>(content.Blocks.size());
}

void ExportConfigurationDialog(QWidget* parent) {
  try {
    // The data files are read before the user is asked, so an unreadable
    // one stops the export before anything is chosen.
    const std::string backup = BackupOfDataFiles();

    QFileDialog sdlgExport(parent);
    sdlgExport.setAcceptMode(QFileDialog::AcceptSave);
    sdlgExport.setNameFilter(kBackupFilter);
    sdlgExport.setDefaultSuffix(QStringLiteral("bak"));
    sdlgExport.setSizeGripEnabled(true);
    // A cancelled dialog or no chosen file ends the export without writing.
    if (sdlgExport.exec() != QDialog::Accepted || sdlgExport.selectedFiles().isEmpty()) return;
    WriteWholeFile(sdlgExport.selectedFiles().front(), backup);
  } catch (const std::exception& e) {
    ShowError(parent, ToQ(e.what()));
  }
}

void ImportConfigurationDialog(QWidget* parent) {
  try {
    QFileDialog opdlgImport(parent);
    opdlgImport.setAcceptMode(QFileDialog::AcceptOpen);
    opdlgImport.setFileMode(QFileDialog::ExistingFile);
    opdlgImport.setNameFilter(kBackupFilter);
    if (opdlgImport.exec() != QDialog::Accepted || opdlgImport.selectedFiles().isEmpty()) return;
    // The count of replaced files is not shown; the same message follows any import that does not
    // throw.
    ImportConfigurationFrom(opdlgImport.selectedFiles().front());
    ShowInformation(parent, QStringLiteral(
                                "Import complete. You need to restart the software to make the configuration take "
                                "effect."));
  } catch (const std::exception& e) {
    ShowError(parent, ToQ(e.what()));
  }
}
