// The file and folder pickers of the main window, on Qt's own file dialog
// (the same behaviour on every desktop): many image files for Add, an
// output folder, and a PDF file to save.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tessaly::ui {

// The Add dialog: any number of existing files, full paths in the order the
// dialog gives them. Two filter entries, "图像文件 (...)" and "所有文件 (*.*)";
// the image filter matches extensions in any letter case, and "all files"
// also shows names without a dot. Links are returned as themselves.
std::unique_ptr<QFileDialog> MakeAddFilesDialog(QWidget* parent);
// Runs it; empty when cancelled.
QStringList PickImageFiles(QWidget* parent);

// The output-folder picker with its prompt, starting at `initialFolder`
// (when it names a folder). Empty optional when cancelled.
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* parent, const QString& initialFolder);
std::optional<QString> PickFolder(QWidget* parent, const QString& initialFolder);

// The save dialog for the merged PDF: filter "Adobe PDF 文件 (*.PDF)",
// default suffix PDF, asks before replacing an existing file.
std::unique_ptr<QFileDialog> MakeSavePdfDialog(QWidget* parent, const QString& startFolder);
std::optional<QString> PickSavePdf(QWidget* parent, const QString& startFolder);

}  // namespace tessaly::ui
