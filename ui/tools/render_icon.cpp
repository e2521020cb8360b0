// Writes the application icon as PNG files for the desktop's icon theme:
//   tessaly-render-icon OUTPUT_DIR
// makes OUTPUT_DIR/hicolor/NxN/apps/com.qorva.Tessaly.png for every size.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "ui/base/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessaly-render-icon OUTPUT_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
    if (!QDir().mkpath(dir)) return 1;
    if (!tessaly::ui::AppIconPixmap(size).save(dir + QStringLiteral("/com.qorva.Tessaly.png"))) {
      std::fprintf(stderr, "tessaly-render-icon: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
