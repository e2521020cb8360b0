// tessaly: the desktop converter. Runs the main window; every argument is a
// file added to the image list, in order (so "Open with" from a file
// manager works). --help and --version answer on the terminal and need no
// display; an unknown option is a usage error.
#include <QApplication>
#include <QFile>
#include <cstdio>

#include "ui/base/app_icon.h"
#include "ui/base/language.h"
#include "ui/main_dlg.h"
#include "ui/quit_on_signal.h"
#include "ui/window_command_line.h"

namespace {

void Print(std::FILE* to, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
  std::fflush(to);
}

// Help, version and usage errors, with no display.
int AnswerOnTerminal(int argc, char** argv, const tessaly::ui::WindowCommandLine& line) {
  using Action = tessaly::ui::WindowCommandLine::Action;
  QCoreApplication core(argc, argv);
  tessaly::ui::InstallTranslation(core, tessaly::ui::LanguageFromEnvironment());
  switch (line.action) {
    case Action::Help:
      Print(stdout, tessaly::ui::WindowHelpText());
      return 0;
    case Action::Version:
      Print(stdout, tessaly::ui::WindowVersionText());
      return 0;
    default:
      Print(stderr, tessaly::ui::WindowUsageErrorText(line.badOption));
      return tessaly::ui::kWindowExitUsage;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  const tessaly::ui::WindowCommandLine line = tessaly::ui::ParseWindowCommandLine(arguments);
  if (line.action != tessaly::ui::WindowCommandLine::Action::Run)
    return AnswerOnTerminal(argc, argv, line);

  QApplication app(argc, argv);
  // SIGTERM, SIGINT and SIGHUP close the window as Cancel would; the
  // program then ends with 128 + the signal's number.
  tessaly::ui::QuitOnTerminationSignals(app);
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  QApplication::setDesktopFileName(QStringLiteral("com.qorva.Tessaly"));
  QApplication::setWindowIcon(tessaly::ui::AppIcon());
  // The windows speak the desktop's language (Chinese or English) from the
  // first one on.
  tessaly::ui::InstallTranslation(app, tessaly::ui::LanguageFromEnvironment());

  tessaly::ui::MainDlgServices services = tessaly::ui::DefaultMainDlgServices();
  services.memoryFile = tessaly::ui::DefaultMemoryFile();
  tessaly::ui::CMainDlg dialog({}, std::move(services));
  dialog.AddFiles(tessaly::ui::PathsFromArguments(line.files));
  dialog.show();
  return app.exec();
}
