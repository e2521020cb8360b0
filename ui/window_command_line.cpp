/*
 * Sorts the arguments into files, Qt's options and the program's own in one pass from left to
 * right, and supplies the texts for the outcomes that open no window. The parser neither prints
 * nor exits; it reports through the returned action. Qt's options are recognised just to be
 * stepped over, along with their values, so that a value is not mistaken for an image file.
 */
#include "ui/window_command_line.h"

#include <QCoreApplication>
#include <array>
#include <string_view>

#include "engine/run/version.h"

namespace tessaly::ui {

namespace {

struct QtOption {
  std::string_view name;  // without leading dashes
  bool takesValue;
};

// The options QGuiApplication and QApplication take out of argv themselves
// (with one dash or two); -qmljsdebugger=port:... is Qt's too.
constexpr std::array kQtOptions{
    QtOption{"platform", true},        QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},   QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"geometry", true},
    QtOption{"qwindowtitle", true},    QtOption{"title", true},
    QtOption{"qwindowicon", true},     QtOption{"icon", true},
    QtOption{"display", true},         QtOption{"name", true},
    QtOption{"session", true},         QtOption{"style", true},
    QtOption{"stylesheet", true},      QtOption{"visual", true},
    QtOption{"reverse", false},        QtOption{"widgetcount", false},
    QtOption{"nograb", false},         QtOption{"dograb", false},
    QtOption{"sync", false},           QtOption{"testability", false},
    QtOption{"qmljsdebugger", false},
};

// Expects an argument that starts with a dash. It strips one or two dashes and anything from "="
// on, then needs an exact match: "--style=fusion" is looked up as "style". The result points into
// the static table, so it stays valid, and is null for an unknown name.
const QtOption* FindQtOption(const QString& argument) {
  QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
  const qsizetype eq = name.indexOf(QLatin1Char('='));
  if (eq >= 0) name.truncate(eq);
  const QByteArray latin = name.toLatin1();
  for (const QtOption& o : kQtOptions) {
    if (std::string_view(latin.constData(), static_cast<size_t>(latin.size())) == o.name) return &o;
  }
  return nullptr;
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments) {
  WindowCommandLine out;
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // A lone "-" counts as a file, as does anything after "--", even "--help".
    if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
      out.files << a;
      continue;
    }
    if (a == QLatin1String("--")) {
      optionsEnded = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      // The first deciding option wins: "--help --bogus" gives Help, "--bogus --help" a usage
      // error.
      out.action = WindowCommandLine::Action::Help;
      return out;
    } else if (a == QLatin1String("--version") || a == QLatin1String("-V")) {
      out.action = WindowCommandLine::Action::Version;
      return out;
    } else if (const QtOption* qt = FindQtOption(a)) {
      // In "-style fusion a.png" this skips "fusion" and leaves a.png as a file; "-style=fusion"
      // carries its value and skips nothing. If the value is missing at the end, the loop simply
      // ends.
      if (qt->takesValue && !a.contains(QLatin1Char('='))) ++i;  // its value
    } else {
      // The program's own options match by exact spelling, so "-help" with one dash lands here.
      out.action = WindowCommandLine::Action::UsageError;
      out.badOption = a;
      return out;
    }
  }
  return out;
}

QString WindowHelpText() {
  return QCoreApplication::translate("WindowCommandLine",
                                     "用法: tessaly [选项] [文件...]\n"
                                     "打开转换窗口; 给出的图像文件按顺序加入列表.\n"
                                     "\n"
                                     "  -h, --help     显示此帮助并退出\n"
                                     "  -V, --version  显示版本并退出\n"
                                     "  --             其后的参数都是文件\n"
                                     "\n"
                                     "不开窗口的转换: tessaly-cli --help\n");
}

QString WindowVersionText() {
  return QStringLiteral("tessaly %1\n").arg(QString::fromLatin1(Version()));
}

QString WindowUsageErrorText(const QString& badOption) {
  // The option is filled in after translation, so a translated text has to keep the %1.
  return QCoreApplication::translate("WindowCommandLine",
                                     "tessaly: 未知选项 %1\n运行 tessaly --help 查看选项.\n")
      .arg(badOption);
}

}  // namespace tessaly::ui
