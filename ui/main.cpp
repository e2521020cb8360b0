// tessaly: the desktop converter. Runs the main window; every argument is a
// file added to the image list, in order (so "Open with" from a file
// manager works).
#include <QApplication>
#include <QFile>

#include "ui/base/app_icon.h"
#include "ui/base/language.h"
#include "ui/main_dlg.h"
#include "ui/quit_on_signal.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // SIGTERM, SIGINT and SIGHUP close the window as Cancel would; the
  // program then ends with 128 + the signal's number.
  tessaly::ui::QuitOnTerminationSignals(app);
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  QApplication::setWindowIcon(tessaly::ui::AppIcon());
  // The windows speak the desktop's language (Chinese or English) from the
  // first one on.
  tessaly::ui::InstallTranslation(app, tessaly::ui::LanguageFromEnvironment());

  // QApplication has taken its own options out of argv.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);

  tessaly::ui::CMainDlg dialog;
  dialog.AddFiles(tessaly::ui::PathsFromArguments(arguments));
  dialog.show();
  return app.exec();
}
