// tessaly: the desktop converter. Runs the main window; every argument is a
// file added to the image list, in order (so "Open with" from a file
// manager works).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "ui/base/app_icon.h"
#include "ui/main_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  QApplication::setWindowIcon(tessaly::ui::AppIcon());

  tessaly::ui::CMainDlg dialog;
  // QApplication has taken its own options out of argv.
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QFile::decodeName(argv[i]);
    if (arg.isEmpty()) continue;
    const QUrl url(arg);
    const QString path = url.isLocalFile() ? url.toLocalFile() : arg;
    files << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  }
  dialog.AddFiles(files);
  dialog.show();
  return app.exec();
}
