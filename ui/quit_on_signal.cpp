#include "ui/quit_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>

#include "ui/gui_run_host.h"

namespace tessaly::ui {

namespace {

int g_signalPipe[2] = {-1, -1};
// The first signal that asked the application to quit (0: none yet).
int g_quitSignal = 0;

void OnSignal(int signo) {
  const int saved = errno;
  const char byte = static_cast<char>(signo);
  // Nothing to do when the pipe is full: a quit is already on its way.
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

bool RunInProgress() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<CProgressDlg*>(w) && w->isVisible()) return true;
  }
  return false;
}

void CloseEverything() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    // The progress dialog takes this as Cancel and closes when the run ends;
    // questions and the settings dialog as No / Cancel.
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isModal()) dialog->reject();
  }
}

void QuitWhenIdle() {
  CloseEverything();
  if (RunInProgress()) {
    QTimer::singleShot(50, qApp, &QuitWhenIdle);
    return;
  }
  // As a shell reports a process a signal ended: 128 + its number.
  QApplication::exit(128 + g_quitSignal);
}

}  // namespace

void QuitOnTerminationSignals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
    return;
  }
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char bytes[16];
    for (ssize_t n; (n = ::read(g_signalPipe[0], bytes, sizeof bytes)) > 0;) {
      if (g_quitSignal == 0) g_quitSignal = static_cast<unsigned char>(bytes[0]);
    }
    if (g_quitSignal != 0) QuitWhenIdle();
  });
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  // The second signal gets the default action: the process ends at once.
  action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signo, &action, nullptr);
}

}  // namespace tessaly::ui
