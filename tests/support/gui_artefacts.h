// Where window tests keep their screenshots, and a check that a capture
// shows something.
#pragma once

#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>

namespace tessaly::test {

// $TESSALY_ARTEFACT_DIR (else a folder in the temporary folder), then `sub`;
// made when missing.
inline QString ArtefactDir(const QString& sub = {}) {
  QString dir = qEnvironmentVariable("TESSALY_ARTEFACT_DIR");
  if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("tessaly-artefacts"));
  if (!sub.isEmpty()) dir = QDir(dir).filePath(sub);
  QDir().mkpath(dir);
  return dir;
}

// Distinct colours in an image: a blank or black capture has one or two.
inline int Colours(const QImage& image) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
  }
  return static_cast<int>(seen.size());
}

}  // namespace tessaly::test
