// A desktop session ends its programs with SIGTERM (SIGHUP when the
// terminal that started one goes away, SIGINT for Ctrl-C there). The
// window then closes as if the user had cancelled everything: a running
// conversion is cancelled (so no partial output or temporary file is left),
// open dialogs answer No or Cancel, and once the run has ended the
// application quits with 128 + the signal's number, as the command line
// does and as a shell reports a process a signal ended (143 for SIGTERM,
// 130 for SIGINT, 129 for SIGHUP). A second signal ends the process at once.
#pragma once

class QApplication;

namespace tessaly::ui {

// Installs the handlers; call before any window is made.
void QuitOnTerminationSignals(QApplication& app);

}  // namespace tessaly::ui
