// The file and folder pickers of the main window: many image files for Add,
// a folder, and a PDF file to save. They are the desktop's own dialogs where
// Qt's platform theme offers them (the xdg-desktop-portal or GTK themes),
// and Qt's own file dialog otherwise (or with Qt::AA_DontUseNativeDialogs).
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tessaly::ui {

// True when the dialog is Qt's own (its widgets are there), false when the
// desktop's dialog stands behind it.
bool IsOwnFileDialog(const QFileDialog& dialog);

// The Add dialog's two filter entries, "图像文件 (...)" and "所有文件 (*.*)".
// Qt's own dialog shows them as written and is given the patterns they mean
// (any letter case; "all files" also shows names without a dot). A desktop
// dialog reads the patterns from the entry's text, blank-separated and
// letter case counting: its entries list each pattern in lower and upper
// case, and "all files" is "*".
QStringList AddFilesFilters(bool ownDialog);

// The Add dialog: any number of existing files, full paths in the order the
// dialog gives them, opening in `startFolder` when it names a folder. Links
// are returned as themselves.
std::unique_ptr<QFileDialog> MakeAddFilesDialog(QWidget* parent, const QString& startFolder = {});
// Runs it; empty when cancelled.
QStringList PickImageFiles(QWidget* parent, const QString& startFolder = {});

// The output-folder picker with its prompt, starting at `initialFolder`
// (when it names a folder). Empty optional when cancelled.
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* parent, const QString& initialFolder);
std::optional<QString> PickFolder(QWidget* parent, const QString& initialFolder);

// The save dialog for the merged PDF: filter "Adobe PDF 文件 (*.PDF)",
// default suffix PDF, asks before replacing an existing file.
std::unique_ptr<QFileDialog> MakeSavePdfDialog(QWidget* parent, const QString& startFolder);
std::optional<QString> PickSavePdf(QWidget* parent, const QString& startFolder);

}  // namespace tessaly::ui
