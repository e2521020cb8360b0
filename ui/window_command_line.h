// The window program's command line, decided before any window exists:
// --help and --version answer on the terminal without a display, an option
// neither the program nor Qt knows is a usage error, and everything else is a
// file for the image list. Qt's own options (-platform, -style, ...) are left
// for QApplication; "--" ends the options.
#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::ui {

struct WindowCommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  QStringList files;  // in the order given (Run)
  QString badOption;  // UsageError: the option as given
};

// `arguments` without the program's name.
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);

// The texts printed for Help and Version (in the installed language), and
// for a usage error (to standard error).
QString WindowHelpText();
QString WindowVersionText();
QString WindowUsageErrorText(const QString& badOption);

// Exit status of a usage error, as tessaly-cli's.
inline constexpr int kWindowExitUsage = 2;

}  // namespace tessaly::ui
