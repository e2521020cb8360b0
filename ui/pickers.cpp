#include "ui/pickers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

#include "ui/main_dialog_rules.h"

namespace tessaly::ui {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation and returns the source text.
QString Tr(const char* text) { return QCoreApplication::translate("CMainDlg", text); }

// "%1": the patterns of every format that is read.
const char* const kImageFilter = QT_TRANSLATE_NOOP("CMainDlg", "图像文件 (%1)");
const char* const kAllFilesFilter = QT_TRANSLATE_NOOP("CMainDlg", "所有文件 (*.*)");
const char* const kFolderPrompt = QT_TRANSLATE_NOOP("CMainDlg", "选择一个要转换的文件夹:");
const char* const kPdfFilter = QT_TRANSLATE_NOOP("CMainDlg", "Adobe PDF 文件 (*.PDF)");

// The file list's sizes and dates in the window's language (Qt's default
// locale), where Qt's own list writes them in the environment's (a
// Chinese window under LANG=C would read "2 Jan" and "bytes").
class WindowLanguageFileList : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr ||
        (index.column() != 1 && index.column() != 3)) {
      return QIdentityProxyModel::data(index, role);
    }
    const QFileInfo info = files->fileInfo(mapToSource(index));
    if (index.column() == 3) return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
    if (info.isDir()) return QIdentityProxyModel::data(index, role);
    return QLocale().formattedDataSize(info.size());
  }
};

// The desktop's file dialog where the platform offers one; Qt's own
// otherwise, its list in the window's language.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const QString& caption = {}) {
  auto dialog = std::make_unique<QFileDialog>(parent, caption);
  if (IsOwnFileDialog(*dialog)) dialog->setProxyModel(new WindowLanguageFileList(dialog.get()));
  return dialog;
}

void OpenIn(QFileDialog& dialog, const QString& folder) {
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
}

}  // namespace

bool IsOwnFileDialog(const QFileDialog& dialog) {
  // Qt builds its own dialog's widgets, its file model among them, only
  // when no desktop dialog stands in.
  return dialog.findChild<QFileSystemModel*>() != nullptr;
}

QStringList AddFilesFilters(bool ownDialog) {
  if (ownDialog) {
    return {Tr(kImageFilter).arg(ImagePatterns().join(QStringLiteral("; "))), Tr(kAllFilesFilter)};
  }
  QStringList patterns;
  for (const QString& p : ImagePatterns()) patterns << p << p.toUpper();
  QString all = Tr(kAllFilesFilter);
  all.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
  return {Tr(kImageFilter).arg(patterns.join(QLatin1Char(' '))), all};
}

std::unique_ptr<QFileDialog> MakeAddFilesDialog(QWidget* parent, const QString& startFolder) {
  auto dialog = MakeFileDialog(parent);
  dialog->setOption(QFileDialog::DontResolveSymlinks);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setDefaultSuffix(QStringLiteral("jpg"));
  OpenIn(*dialog, startFolder);
  // Qt reads a filter entry's patterns as blank-separated, so the image
  // entry's "; " would become part of its patterns, and "*.*" would hide
  // names without a dot. Qt's own dialog keeps the entries' texts and its
  // file list gets the patterns they mean.
  const QStringList entries = AddFilesFilters(IsOwnFileDialog(*dialog));
  const QString imageEntry = entries.front();
  const QString allEntry = entries.back();
  dialog->setNameFilters(entries);
  QFileDialog* d = dialog.get();
  const auto usePatterns = [d, allEntry](const QString& entry) {
    auto* model = d->findChild<QFileSystemModel*>();
    if (!model) return;
    if (entry == allEntry) {
      model->setNameFilters({QStringLiteral("*")});
    } else {
      model->setNameFilters(ImagePatterns());  // matched without regard to letter case
    }
  };
  dialog->selectNameFilter(imageEntry);
  usePatterns(imageEntry);
  QObject::connect(d, &QFileDialog::filterSelected, d, usePatterns);
  return dialog;
}

QStringList PickImageFiles(QWidget* parent, const QString& startFolder) {
  std::unique_ptr<QFileDialog> dialog = MakeAddFilesDialog(parent, startFolder);
  if (dialog->exec() != QDialog::Accepted) return {};
  return dialog->selectedFiles();
}

std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* parent, const QString& initialFolder) {
  auto dialog = MakeFileDialog(parent, Tr(kFolderPrompt));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setLabelText(QFileDialog::LookIn, Tr(kFolderPrompt));
  // Opens in the stored folder (or the folder of a stored file path).
  if (!initialFolder.isEmpty()) {
    const QFileInfo info(initialFolder);
    if (info.isDir()) {
      dialog->setDirectory(initialFolder);
    } else if (QFileInfo(info.absolutePath()).isDir()) {
      dialog->setDirectory(info.absolutePath());
    }
  }
  return dialog;
}

std::optional<QString> PickFolder(QWidget* parent, const QString& initialFolder) {
  std::unique_ptr<QFileDialog> dialog = MakeFolderDialog(parent, initialFolder);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  // A result that is not an existing folder looks the same to the caller as a cancel.
  if (chosen.isEmpty() || !QFileInfo(chosen.front()).isDir()) return std::nullopt;
  return chosen.front();
}

std::unique_ptr<QFileDialog> MakeSavePdfDialog(QWidget* parent, const QString& startFolder) {
  auto dialog = MakeFileDialog(parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(QStringLiteral("PDF"));
  // A desktop dialog matches patterns with their letter case.
  QString filter = Tr(kPdfFilter);
  if (!IsOwnFileDialog(*dialog))
    filter.replace(QStringLiteral("(*.PDF)"), QStringLiteral("(*.pdf *.PDF)"));
  dialog->setNameFilter(filter);
  OpenIn(*dialog, startFolder);
  return dialog;
}

std::optional<QString> PickSavePdf(QWidget* parent, const QString& startFolder) {
  std::unique_ptr<QFileDialog> dialog = MakeSavePdfDialog(parent, startFolder);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front();
}

}  // namespace tessaly::ui
