/*
 * Keeps one folder per picker in an INI file between runs. RememberFolder cuts an answer down to a
 * folder and writes it; RememberedFolder reads the stored text back unchecked, so
 * PickerStartFolder tests it against the disk.
 */
#include "ui/picker_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tessaly::ui {

QString PickerFolderKey(Picker picker) {
  switch (picker) {
    case Picker::AddFiles:
      return QStringLiteral("folders/addFiles");
    case Picker::AddFolder:
      return QStringLiteral("folders/addFolder");
    case Picker::OutputFile:
      return QStringLiteral("folders/outputFile");
    case Picker::OutputFolder:
      return QStringLiteral("folders/outputFolder");
  }
  return {};
}

QString PickerStartFolder(const QString& remembered, const QString& fallback) {
  // A relative path is refused, as it would resolve against whatever directory the process happens
  // to run in.
  if (!remembered.isEmpty() && QFileInfo(remembered).isAbsolute() && QFileInfo(remembered).isDir())
    return remembered;
  return fallback;
}

QString FolderToRemember(Picker picker, const QString& chosen) {
  if (chosen.isEmpty()) return {};
  const QFileInfo info(chosen);
  const bool folderPicker = picker == Picker::AddFolder || picker == Picker::OutputFolder;
  // As a file, "/a/b.pdf" leaves "/a"; as a folder, "/a/b/" leaves "/a/b".
  return QDir::cleanPath(folderPicker ? info.absoluteFilePath() : info.absolutePath());
}

QString RememberedFolder(const QString& memoryFile, Picker picker) {
  if (memoryFile.isEmpty()) return {};
  const QSettings memory(memoryFile, QSettings::IniFormat);
  return memory.value(PickerFolderKey(picker)).toString();
}

void RememberFolder(const QString& memoryFile, Picker picker, const QString& chosen) {
  const QString folder = FolderToRemember(picker, chosen);
  // A cancelled picker leaves the earlier folder stored.
  if (memoryFile.isEmpty() || folder.isEmpty()) return;
  QSettings memory(memoryFile, QSettings::IniFormat);
  memory.setValue(PickerFolderKey(picker), folder);
}

}  // namespace tessaly::ui
