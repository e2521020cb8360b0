/*
 * Answers the main window's questions from plain values, without touching a widget: where output
 * goes, how rows are reordered, which files count as pictures or as the same file, what is
 * enabled, and how messages read. Apart from a constant list of extensions the functions share no
 * state, so they can be called in any order. Reordering comes in two steps: a function first works
 * out a move or a complete order, with an empty result meaning that nothing changes, and the
 * caller then applies it. Only the folder search and the file keys read the file system.
 */
#include "ui/main_dialog_rules.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "base/natural_order.h"
#include "imaging/image.h"
#include "settings/conversion_settings.h"
#include "ui/settings/settings_values.h"

namespace tessaly::ui {

namespace {

// Only the end is trimmed; leading blanks stay part of the path. A text of blanks becomes empty.
QString TrimRight(QString s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  s.truncate(n);
  return s;
}

// The name a merged output takes from an image path: the file name without
// its extension, plus ".pdf"; a name without a dot is used as it is.
QString MergedNameFromImage(const QString& imagePath) {
  const qsizetype slash = imagePath.lastIndexOf(QLatin1Char('/'));
  QString name = slash >= 0 ? imagePath.mid(slash + 1) : imagePath;
  // Searching the bare name keeps a dot in a folder from counting: "/a.b/scan" gives "scan", while
  // "/in/a.b.tif" gives "a.b.pdf".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return name;
  return name.left(dot) + QStringLiteral(".pdf");
}

}  // namespace

// A trailing slash marks a folder. For a merged run "/out/" with first row "/in/scan.tif" becomes
// "/out/scan.pdf", "/out/a.tif" becomes "/out/a.tif.pdf", and "/out/a.PDF" stays. For the other
// types "/out/a.pdf" is cut back to "/out/", and a path without any slash is only trimmed. The
// firstRow pointer may be null when the list is empty.
QString OutputPathForType(const QString& outputPath, int outputType, const QString* firstRow) {
  if (outputPath.isEmpty()) return outputPath;
  QString p = outputPath;
  if (outputType == OutputType::Merged) {
    if (p.endsWith(QLatin1Char('/'))) {
      p += firstRow ? MergedNameFromImage(*firstRow) : QStringLiteral("Qorva.pdf");
    } else {
      const qsizetype dot = p.lastIndexOf(QLatin1Char('.'));
      if (dot < 0 || p.mid(dot + 1).compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        p += QStringLiteral(".pdf");
      }
    }
    return p;
  }
  p = TrimRight(p);
  if (!p.endsWith(QLatin1Char('/'))) {
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) p.truncate(slash + 1);
  }
  return p;
}

QString FirstFileOutputPath(const QString& imagePath) {
  const qsizetype slash = imagePath.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = imagePath.lastIndexOf(QLatin1Char('.'));
  // True when the last dot belongs to a folder and also when there is neither dot nor slash (-1 <=
  // -1); both mean there is no extension to replace.
  if (dot <= slash) return imagePath + QStringLiteral(".PDF");
  return imagePath.left(dot + 1) + QStringLiteral("PDF");
}

// The slash at the end is what makes OutputPathForType treat the text as a folder.
QString FolderAsOutputPath(const QString& folder) {
  QString p = TrimRight(folder);
  if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
  return p;
}

// Moves the single row above the block to below it, instead of moving each selected row. With rows
// A B C D E and rows 2 and 3 selected, row 1 goes to index 3, giving A C D B E. Only the first
// index and the count are used, so the selection must be ascending and without gaps.
std::optional<RowMove> MoveUpPlan(const std::vector<int>& selected, int rowCount) {
  if (selected.empty()) return std::nullopt;
  const int k = static_cast<int>(selected.size());
  const int s = selected.front();
  if (s <= 0 || s >= rowCount) return std::nullopt;
  return RowMove{s - 1, s - 1 + k};
}

// The mirror image: the row just below the block goes to the block's first index. With rows 1 and
// 2 of A B C D E selected, row 3 goes to 1, giving A D B C E.
std::optional<RowMove> MoveDownPlan(const std::vector<int>& selected, int rowCount) {
  if (selected.empty()) return std::nullopt;
  const int k = static_cast<int>(selected.size());
  const int s = selected.front();
  const int b = s + k;
  if (s < 0 || b >= rowCount) return std::nullopt;
  return RowMove{b, s};
}

void ApplyMove(QStringList& rows, const RowMove& move) {
  if (move.from < 0 || move.from >= rows.size()) return;
  const QString text = rows.takeAt(move.from);
  // The target index counts positions after the removal, as both plans assume.
  rows.insert(qBound(qsizetype{0}, qsizetype{move.to}, rows.size()), text);
}

const QStringList& ImageExtensions() {
  static const QStringList kExtensions{"bmp", "jpg", "jpeg", "tif", "tiff", "png",
                                       "gif", "pcx", "pbm",  "pgm", "ppm",  "pnm",
                                       "pam", "jp2", "j2k",  "jpx", "webp"};
  return kExtensions;
}

QStringList ImagePatterns() {
  QStringList patterns;
  for (const QString& e : ImageExtensions()) patterns << QStringLiteral("*.") + e;
  return patterns;
}

// Picks files by their leading bytes, not by their names, and searches subfolders too. The limit
// is applied after sorting, so the first files in natural order are kept and not the first ones
// the walk happened to meet.
QStringList PicturesInFolder(const QString& folder, int limit) {
  constexpr int kMostEntries = 100000;
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  // Counts every entry visited, pictures or not, which bounds the time spent in a huge tree.
  for (int seen = 0; it.hasNext() && seen < kMostEntries; ++seen) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    // Tested before opening, because opening something like a named pipe could block.
    if (!info.isFile()) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray head = file.read(64);
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.constData());
    if (imaging::DetectFormat(bytes, static_cast<size_t>(head.size())) == imaging::Format::Unknown)
      continue;
    found << path;
  }
  std::vector<std::pair<std::string, QString>> keyed;
  keyed.reserve(static_cast<size_t>(found.size()));
  // The sort keys are encoded once here rather than in every comparison.
  for (const QString& p : found) keyed.emplace_back(QFile::encodeName(p).toStdString(), p);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });
  QStringList ordered;
  for (const auto& k : keyed) {
    if (ordered.size() >= limit) break;
    ordered << k.second;
  }
  return ordered;
}

bool DropAccepted(const QString& path) {
  const QString lower = path.toLower();
  // A substring test on the whole lower-cased path, so "scan.TIF" and "scan.tif.bak" both pass.
  if (lower.contains(QLatin1String(".pix"))) return true;
  for (const QString& e : ImageExtensions()) {
    if (lower.contains(QLatin1Char('.') + e)) return true;
  }
  return false;
}

FileKey FileKeyOf(const QString& path) {
  FileKey key;
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  // The canonical path is empty for a file that does not exist; the cleaned absolute path then
  // stands in.
  key.path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
  struct stat st {};
  // stat follows symbolic links, so a link gets the key of its target.
  if (stat(QFile::encodeName(path).constData(), &st) == 0) {
    key.hasInode = true;
    key.device = static_cast<unsigned long long>(st.st_dev);
    key.inode = static_cast<unsigned long long>(st.st_ino);
  }
  return key;
}

// The inode pair recognises hard links under different names. The path still decides when a file
// could not be examined, or when it was replaced under the same name and has a new inode.
bool SameFile(const FileKey& a, const FileKey& b) {
  if (a.hasInode && b.hasInode && a.device == b.device && a.inode == b.inode) return true;
  return a.path == b.path;
}

// Lets a set of strings do the work of SameFile: two keys mean the same file when they have a
// string in common. The prefixes keep paths and inode pairs apart.
QStringList KeyStrings(const FileKey& key) {
  QStringList keys{QStringLiteral("p:") + key.path};
  if (key.hasInode) keys << QStringLiteral("i:%1:%2").arg(key.device).arg(key.inode);
  return keys;
}

bool ConvertEnabled(int rowCount) { return rowCount > 0; }

bool OrientationEnabled(int pageSizeRow) { return pageSizeRow > 0; }

bool PreviewShowsEmpty(int rowCount) { return rowCount == 0; }

namespace {

// Callers read an empty order as nothing to do, so an order that leaves every row in place is
// turned into one.
std::vector<int> UnlessIdentity(std::vector<int> order) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] != static_cast<int>(i)) return order;
  }
  return {};
}

}  // namespace

// The gap is counted in the old numbering, gap g lying before row g. With 5 rows, rows 1 and 3
// moved to gap 4 give 0, 2, 1, 3, 4. Each entry is the old index of the row that ends up at that
// position.
std::vector<int> DragOrder(int rowCount, const std::vector<int>& moved, int gap) {
  if (rowCount <= 0 || moved.empty()) return {};
  gap = std::clamp(gap, 0, rowCount);
  // Flags instead of the list itself: duplicates and out-of-range indices drop out, and the moved
  // rows keep their order in the list whatever order they were selected in.
  std::vector<bool> isMoved(static_cast<size_t>(rowCount), false);
  for (int r : moved) {
    if (r >= 0 && r < rowCount) isMoved[static_cast<size_t>(r)] = true;
  }
  std::vector<int> order;
  order.reserve(static_cast<size_t>(rowCount));
  const auto putMoved = [&] {
    for (int r = 0; r < rowCount; ++r) {
      if (isMoved[static_cast<size_t>(r)]) order.push_back(r);
    }
  };
  for (int r = 0; r < rowCount; ++r) {
    if (r == gap) putMoved();
    if (!isMoved[static_cast<size_t>(r)]) order.push_back(r);
  }
  // The gap after the last row is never met inside the loop.
  if (gap == rowCount) putMoved();
  return UnlessIdentity(std::move(order));
}

std::vector<int> NaturalNameOrder(const QStringList& paths) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(paths.size()));
  for (const QString& p : paths) names.push_back(p.toStdString());
  std::vector<int> order(names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Stable, so rows with equal names keep their present order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return NaturalLess(names[static_cast<size_t>(a)], names[static_cast<size_t>(b)]);
  });
  return UnlessIdentity(std::move(order));
}

std::vector<int> ReversedOrder(int rowCount) {
  std::vector<int> order;
  for (int r = rowCount - 1; r >= 0; --r) order.push_back(r);
  return UnlessIdentity(std::move(order));
}

QSize SmallestWindowSize(const QSize& written, const QSize& available) {
  // An empty size means the available space is unknown. Otherwise each dimension is limited on its
  // own: 900 x 700 within 800 x 1000 gives 800 x 700.
  if (available.isEmpty()) return written;
  return written.boundedTo(available);
}

// The band runs across the whole window from its top edge down to the banner's bottom, or to the
// topmost horizontal etched line that starts within the banner's height. With a banner at y 0 and
// height 40, a line at 38 ends the band and one at 50 is ignored. The comparison is in layout
// units; only the result is mapped to pixels. Without a banner the rectangle is empty.
QRect BannerBand(const DialogLayout& layout, const DialogUnits& units, int windowWidth) {
  const ControlEntry* banner = nullptr;
  for (const ControlEntry& c : layout.controls) {
    if (c.kind == ControlKind::Picture && c.id < 0) banner = &c;
  }
  if (!banner) return {};
  // QRect::bottom() is the last row inside, hence the + 1.
  int bottom = ControlRect(*banner, units).bottom() + 1;
  int nearest = -1;
  for (const ControlEntry& c : layout.controls) {
    if (c.kind != ControlKind::EtchedLine || c.w < c.h) continue;
    if (c.y < banner->y || c.y >= banner->y + banner->h) continue;
    if (nearest < 0 || c.y < nearest) nearest = c.y;
  }
  if (nearest >= 0) bottom = units.Map(0, nearest, 1, 1).top();
  return QRect(0, 0, windowWidth, bottom);
}

bool ScaleFactorEnabled(int pageSizeRow, int scaleRow) {
  return OrientationEnabled(pageSizeRow) && scaleRow == ScaleMode::Factor;
}

ScaleFactorCheck ReadScaleFactor(const QString& text, double& value) {
  // from_chars reads "." whatever the process locale; ParseDecimal takes
  // only the characters of a decimal number (no "inf", "nan", hexadecimal).
  const std::optional<double> v = ParseDecimal(text.toStdString());
  if (!v) return ScaleFactorCheck::NotNumber;
  // Set even when the number is out of range; left alone when the text is not a number.
  value = *v;
  if (*v < kScaleFactorMin || *v > kScaleFactorMax) return ScaleFactorCheck::OutOfRange;
  return ScaleFactorCheck::Ok;
}

QString FormatScaleFactor(double value) {
  // As "%.15g" would print it in the C locale.
  char buf[64];
  const auto [end, error] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  if (error != std::errc{}) return {};
  return QString::fromLatin1(buf, end - buf);
}

QString ScaleFactorMessage(ScaleFactorCheck check) {
  switch (check) {
    case ScaleFactorCheck::Ok:
      return {};
    case ScaleFactorCheck::NotNumber:
      return QCoreApplication::translate("CMainDlg", "请输入一个数字。");
    case ScaleFactorCheck::OutOfRange:
      return QCoreApplication::translate("CMainDlg", "请输入一个介于 %1 和 %2 之间的数字。")
          .arg(FormatScaleFactor(kScaleFactorMin), FormatScaleFactor(kScaleFactorMax));
  }
  return {};
}

QString CatalogProblemMessage(CatalogFileProblem problem, const QString& path) {
  const char* why = nullptr;
  switch (problem) {
    case CatalogFileProblem::None:
      return {};
    case CatalogFileProblem::NotRegular:
      // The macro only marks the text for the translation tools; the actual lookup happens once,
      // below the switch.
      why = QT_TRANSLATE_NOOP("CMainDlg", "它不是普通文件");
      break;
    case CatalogFileProblem::TooLarge:
      why = QT_TRANSLATE_NOOP("CMainDlg", "它大于 1 MiB");
      break;
    case CatalogFileProblem::Unreadable:
      why = QT_TRANSLATE_NOOP("CMainDlg", "无法读取它");
      break;
    case CatalogFileProblem::NotText:
      why = QT_TRANSLATE_NOOP("CMainDlg", "它不含页面大小行");
      break;
  }
  // Both values go into one arg call, which fills the places in a single pass, so a "%2" inside
  // the path is not replaced.
  return QCoreApplication::translate(
             "CMainDlg", "页面大小文件 %1 未被使用（%2）；现使用内置的页面大小，该文件保持原样。")
      .arg(path, QCoreApplication::translate("CMainDlg", why));
}

bool DeleteKeyRemovesRows(FocusPlace focus) {
  switch (focus) {
    case FocusPlace::ImageList:
    case FocusPlace::PushButton:
    case FocusPlace::OtherControl:
      return true;
    // An editor needs the Delete key for its own text.
    case FocusPlace::TextEditor:
    case FocusPlace::OtherWindow:
      return false;
  }
  return false;
}

bool EnterPressesButton(FocusPlace focus) { return focus == FocusPlace::PushButton; }

bool QuitAsks(int rowCount) { return rowCount > 0; }

QString QuitQuestion(int rowCount) {
  return QCoreApplication::translate("CMainDlg", "退出并丢弃列表中的 %n 个图像吗?", nullptr,
                                     rowCount);
}

// The total shrinks by one for each frame that gave no page. With 10 frames expected, 5 dealt with
// and 3 pages written, it shows 3 of 8. More frames than expected count as none remaining.
PageCount ProgressPages(int pagesWritten, int framesDone, int framesExpected) {
  const int remaining = std::max(framesExpected - framesDone, 0);
  return {pagesWritten, pagesWritten + remaining};
}

bool RowLeftWithoutPdf(int outputType, RowReach reach) {
  switch (reach) {
    case RowReach::NotReached:
    case RowReach::Failed:
      return false;
    case RowReach::Converting:
      return true;
    case RowReach::Done:
      // With one PDF per image a finished row already has its file; in a merged run its pages are
      // lost with the unfinished output.
      return outputType != OutputType::PerImage;
  }
  return false;
}

QString CancelledRowText() { return QCoreApplication::translate("CMainDlg", "已取消"); }

// A per-image run that wrote nothing falls through to the last message; the kept flag matters only
// for the other types.
QString CancelMessage(int outputType, int filesWritten, const QString& folder, bool kept) {
  if (outputType == OutputType::PerImage && filesWritten > 0) {
    return QCoreApplication::translate("CMainDlg", "已取消: 已写入 %n 个文件到 %1", nullptr,
                                       filesWritten)
        .arg(folder);
  }
  if (outputType != OutputType::PerImage && kept) {
    return QCoreApplication::translate("CMainDlg", "已取消: 没有写入任何文件; 原有的文件已保留");
  }
  return QCoreApplication::translate("CMainDlg", "已取消: 没有写入任何文件");
}

QString FailedRowsMessage(const std::vector<RowFailure>& failures, int rowCount) {
  if (failures.empty()) return {};
  const int failed = static_cast<int>(failures.size());
  QString text = QCoreApplication::translate("CMainDlg", "%1 / %2 个图像无法载入:")
                     .arg(failed)
                     .arg(std::max(rowCount, failed));
  for (int i = 0; i < failed && i < kFailuresNamed; ++i) {
    const RowFailure& f = failures[static_cast<size_t>(i)];
    const QString name = QFileInfo(f.path).fileName();
    // A path ending in a slash has no file name, so it is shown whole.
    text += QLatin1Char('\n') + (name.isEmpty() ? f.path : name);
    if (!f.cause.isEmpty()) text += QStringLiteral(": ") + f.cause;
  }
  if (failed > kFailuresNamed) {
    text += QLatin1Char('\n') + QCoreApplication::translate("CMainDlg", "……另外 %n 个", nullptr,
                                                            failed - kFailuresNamed);
  }
  return text;
}

}  // namespace tessaly::ui
