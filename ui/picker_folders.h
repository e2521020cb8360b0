// The folder each picker of the main window was last used in, kept in the
// window's memory file under "folders/" between runs. A picker opens in its
// own remembered folder while that folder is there, and otherwise where it
// would open without one.
#pragma once

#include <QString>

namespace tessaly::ui {

enum class Picker { AddFiles, AddFolder, OutputFile, OutputFolder };

// The picker's key in the memory file ("folders/addFiles", ...).
QString PickerFolderKey(Picker picker);

// Where a picker opens: `remembered` when it names a folder that exists,
// else `fallback` (which may be empty: the dialog's own default).
QString PickerStartFolder(const QString& remembered, const QString& fallback);

// The folder a picker's answer leaves to be remembered: the folder of the
// chosen file (files, output file), or the chosen folder itself (folders).
// Empty when there is no answer.
QString FolderToRemember(Picker picker, const QString& chosen);

// The same through a memory file (empty name: nothing is remembered).
QString RememberedFolder(const QString& memoryFile, Picker picker);
void RememberFolder(const QString& memoryFile, Picker picker, const QString& chosen);

}  // namespace tessaly::ui
