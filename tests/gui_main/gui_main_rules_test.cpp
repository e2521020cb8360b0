// The main window's decisions, as tables: output-path rules, the first-file
// default, list moves, the drop filter, duplicates, enabled states, the
// scale-factor exchange, the keys and the preview's paint geometry.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "ui/artwork.h"
#include "ui/main_dialog_rules.h"
#include "ui/preview_static.h"
#include "ui/window_command_line.h"

using namespace tessaly;
using namespace tessaly::ui;

// QTest stores the values of a data table by their metatype, so a type that is a column here is
// declared to Qt before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(WindowCommandLine::Action)

class RulesTest : public QObject {
  Q_OBJECT

  // Locales built for the test (LOCPATH), so that none need be installed.
  std::unique_ptr<QTemporaryDir> locales_;

  // Puts `name` in force for the whole process, as QApplication does with
  // the desktop's locale; false when it cannot be built here.
  bool UseLocale(const QByteArray& name) {
    // "C" is built into the C library, so it needs neither a directory nor LOCPATH and goes
    // straight to setlocale.
    if (name != "C") {
      // The directory is made at the first call that needs it and kept in the member, so later
      // rows reuse what was built and the path in LOCPATH stays valid while the test object lives.
      if (!locales_) {
        locales_ = std::make_unique<QTemporaryDir>();
        if (!locales_->isValid()) return false;
      }
      const QString dir = locales_->filePath(QString::fromLatin1(name));
      // A locale counts as built when its LC_NUMERIC file is there. That is the category the
      // number tests depend on, and the same check after localedef stands in for its exit code,
      // which is not looked at.
      if (!QFileInfo::exists(dir + "/LC_NUMERIC")) {
        // localedef takes the locale source without the charset: "de_DE.UTF-8" is cut at the dot
        // to "de_DE", and the charset goes in through -f.
        const QByteArray base = name.left(name.indexOf('.'));
        // execute waits for localedef to end, so the file can be looked for right after it. The
        // output goes to a directory that bears the full locale name, because the C library looks
        // under LOCPATH by that name.
        QProcess::execute("localedef", {"-i", QString::fromLatin1(base), "-f", "UTF-8", dir});
        if (!QFileInfo::exists(dir + "/LC_NUMERIC")) return false;
      }
      // This must come before setlocale, which reads LOCPATH when it loads the locale. The
      // variable stays set afterwards and child processes inherit it.
      qputenv("LOCPATH", QFile::encodeName(locales_->path()));
    }
    // setlocale gives null when the locale cannot be loaded and then leaves the old one in force.
    // On success the change holds for the whole process, so the caller has to put the former
    // locale back.
    return std::setlocale(LC_ALL, name.constData()) != nullptr;
  }

 private slots:
  // Type 1 is one PDF per image and type 0 is the merged PDF. The first cuts the path after its
  // last slash; the second needs a file name, so it completes a folder or adds an extension.
  void outputPathForType_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("firstRow");  // "-" for an empty list
    QTest::addColumn<QString>("expected");
    // One PDF per image: the folder part, letters kept.
    QTest::newRow("file to folder") << "/Out/Photo.JPG" << 1 << "-"
                                    << "/Out/";
    QTest::newRow("folder stays") << "/Out/" << 1 << "-"
                                  << "/Out/";
    QTest::newRow("trailing blanks dropped") << "/Out/a.pdf  " << 1 << "-"
                                             << "/Out/";
    // With no slash there is no folder part to cut back to, so the text is left alone rather than
    // emptied.
    QTest::newRow("no slash unchanged") << "report" << 1 << "-"
                                        << "report";
    QTest::newRow("empty stays empty (per image)") << "" << 1 << "-"
                                                   << "";
    // Merged: a folder gets a name from row 0, or Qorva.pdf.
    QTest::newRow("folder + first row") << "/Out/" << 0 << "/Pics/Photo.JPG"
                                        << "/Out/Photo.pdf";
    QTest::newRow("folder, empty list") << "/Out/" << 0 << "-"
                                        << "/Out/Qorva.pdf";
    // A name taken from a row has its extension replaced, and README has none to replace, so it is
    // used as it stands. A name typed by the user is treated differently: "report" below does get
    // ".pdf" added.
    QTest::newRow("first row without dot") << "/Out/" << 0 << "/Pics/README"
                                           << "/Out/README";
    // Only the last dot of the file name counts: "x.tar.gz" loses ".gz" and becomes "x.tar.pdf",
    // and the dots in "/a.b/c.d" play no part.
    QTest::newRow("first row, dots in folders") << "/Out/" << 0 << "/a.b/c.d/x.tar.gz"
                                                << "/Out/x.tar.pdf";
    QTest::newRow("first row, no slash") << "/Out/" << 0 << "shot.png"
                                         << "/Out/shot.pdf";
    // The test for an existing PDF extension ignores case and keeps the letters as typed. A
    // case-sensitive one would turn this into "/Scan.PDF.pdf".
    QTest::newRow("PDF in capitals kept") << "/Scan.PDF" << 0 << "-"
                                          << "/Scan.PDF";
    QTest::newRow("mixed case pdf kept") << "/Docs/Scan.Pdf" << 0 << "-"
                                         << "/Docs/Scan.Pdf";
    // A foreign extension on the typed path is kept and ".pdf" goes after it, whereas the
    // extension of a first row's name is replaced.
    QTest::newRow("other extension appended") << "/out/a.jpg" << 0 << "-"
                                              << "/out/a.jpg.pdf";
    QTest::newRow("no dot appended") << "report" << 0 << "-"
                                     << "report.pdf";
    // The search for an extension stops at the last slash. Otherwise the dot in "my.dir" would
    // make "dir/report" look like one.
    QTest::newRow("dot only in folder") << "/my.dir/report" << 0 << "-"
                                        << "/my.dir/report.pdf";
    // An empty path is not the same as a folder: no name is made up for it, although a first row
    // is there to take one from.
    QTest::newRow("empty stays empty (merged)") << "" << 0 << "/Pics/a.jpg"
                                                << "";
    // Without the closing slash "Out" is read as a file name, not as a folder, so it gets the
    // extension instead of a name from the list.
    QTest::newRow("folder letters kept") << "/Home/User/Out" << 0 << "-"
                                         << "/Home/User/Out.pdf";
  }
  void outputPathForType() {
    QFETCH(QString, path);
    QFETCH(int, type);
    QFETCH(QString, firstRow);
    const QString* first = firstRow == "-" ? nullptr : &firstRow;
    QTEST(OutputPathForType(path, type, first), "expected");
  }

  // Going to a folder and back is no true inverse. The folder step drops the name, and the merged
  // step builds a new one from row 0, which is why ".JPG" returns as ".pdf" and why an empty list
  // ends in the default name.
  void roundTripBetweenTypes() {
    // /Out/Photo.JPG -> per image -> /Out/ -> merged with /Pics/Photo.JPG first.
    const QString first = "/Pics/Photo.JPG";
    QString p = OutputPathForType("/Out/Photo.JPG", 1, &first);
    QCOMPARE(p, QString("/Out/"));
    QCOMPARE(OutputPathForType(p, 0, &first), QString("/Out/Photo.pdf"));
    QCOMPARE(OutputPathForType(p, 0, nullptr), QString("/Out/Qorva.pdf"));
  }

  // The default for the first file sits beside the image and ends in capital ".PDF", unlike the
  // small ".pdf" that OutputPathForType adds. The cut is at the last dot after the last slash.
  void firstFileOutputPath_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension replaced") << "/img/a.jpg"
                                        << "/img/a.PDF";
    QTest::newRow("last dot") << "/img/a.b.tiff"
                              << "/img/a.b.PDF";
    QTest::newRow("no dot in name") << "/img/scan"
                                    << "/img/scan.PDF";
    QTest::newRow("dot only in folder") << "/my.photos/scan"
                                        << "/my.photos/scan.PDF";
    // The leading dot is also the last dot, so the whole of "hidden" counts as the extension and
    // nothing is left before ".PDF".
    QTest::newRow("hidden file") << "/img/.hidden"
                                 << "/img/.PDF";
    QTest::newRow("case kept") << "/Img/Photo.JPG"
                               << "/Img/Photo.PDF";
  }
  void firstFileOutputPath() {
    QFETCH(QString, image);
    QTEST(FirstFileOutputPath(image), "expected");
  }

  // The closing slash is what marks a folder for OutputPathForType: "/Out/" is completed with a
  // name there, while "/Home/User/Out" becomes "Out.pdf".
  void folderAsOutputPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slash appended") << "/home/u/Out"
                                    << "/home/u/Out/";
    QTest::newRow("slash kept") << "/home/u/Out/"
                                << "/home/u/Out/";
    // Blanks and tabs at the end go before the slash is looked for; otherwise the slash would land
    // behind them.
    QTest::newRow("blanks dropped") << "/home/u/Out \t"
                                    << "/home/u/Out/";
    // The root already ends in its slash and must not become "//".
    QTest::newRow("root") << "/"
                          << "/";
  }
  void folderAsOutputPath() {
    QFETCH(QString, folder);
    QTEST(FolderAsOutputPath(folder), "expected");
  }

  // Each letter is a row. A move takes a single row out and puts it back on the other side of the
  // selection, so a block shifts by one step without its own rows being touched.
  void moves_data() {
    QTest::addColumn<QString>("rows");
    QTest::addColumn<std::vector<int>>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("expected");  // "" when nothing moves
    // Row 0 (A) is taken out, leaving BCD, and goes back in at index 2, behind B and C.
    QTest::newRow("block up") << "ABCD" << std::vector<int>{1, 2} << true << "BCAD";
    QTest::newRow("block down") << "ABCD" << std::vector<int>{1, 2} << false << "ADBC";
    // The selection starts at s = 1 and has k = 3 rows, so the row to bring up would be index 4,
    // which a list of four does not have. Nothing moves.
    QTest::newRow("block at end, down") << "ABCD" << std::vector<int>{1, 2, 3} << false << "";
    QTest::newRow("first row up") << "ABC" << std::vector<int>{0} << true << "";
    QTest::newRow("last row down") << "ABC" << std::vector<int>{2} << false << "";
    QTest::newRow("one up") << "ABC" << std::vector<int>{2} << true << "ACB";
    QTest::newRow("one down") << "ABC" << std::vector<int>{0} << false << "BAC";
    QTest::newRow("nothing selected up") << "ABC" << std::vector<int>{} << true << "";
    QTest::newRow("nothing selected down") << "ABC" << std::vector<int>{} << false << "";
    // Not adjacent: the row above the first goes to s - 1 + k after removal.
    QTest::newRow("gapped up") << "ABCDE" << std::vector<int>{1, 3} << true << "BCADE";
    // Not adjacent: the row at s + k goes to s.
    QTest::newRow("gapped down") << "ABCDE" << std::vector<int>{0, 3} << false << "CABDE";
    // Here s = 1 and k = 2, so the row at index 3 goes to index 1. That row is D, itself selected,
    // and it lands above B: the rule goes by count and does not look at whether the row is in the
    // selection.
    QTest::newRow("gapped down, b is selected")
        << "ABCDE" << std::vector<int>{1, 3} << false << "ADBCE";
  }
  void moves() {
    QFETCH(QString, rows);
    QFETCH(std::vector<int>, selected);
    QFETCH(bool, up);
    QFETCH(QString, expected);
    QStringList list;
    for (QChar c : rows) list << QString(c);
    const int count = static_cast<int>(list.size());
    const std::optional<RowMove> m =
        up ? MoveUpPlan(selected, count) : MoveDownPlan(selected, count);
    // A plan must be missing exactly when the table expects no change, so a plan that would move a
    // row onto itself fails here too.
    QCOMPARE(m.has_value(), !expected.isEmpty());
    // An empty optional must not be dereferenced, and with no plan there is nothing left to
    // compare.
    if (!m) return;
    ApplyMove(list, *m);
    QCOMPARE(list.join(QString()), expected);
  }

  void movePlanIndexes() {
    // The first number is the row taken out and the second its index after the removal. Up, row 0
    // goes behind the two selected rows to 2; down, row 3 goes in front of them to 1.
    QCOMPARE(MoveUpPlan({1, 2}, 4), std::optional<RowMove>(RowMove{0, 2}));
    QCOMPARE(MoveDownPlan({1, 2}, 4), std::optional<RowMove>(RowMove{3, 1}));
  }

  // The paths are made up, so the answers rest on the text of the path and not on what the files
  // contain. Letter case does not matter.
  void dropFilter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("jpg") << "/p/a.jpg" << true;
    QTest::newRow("JPEG capitals") << "/p/photo.JPEG" << true;
    QTest::newRow("tif") << "/p/scan.tif" << true;
    QTest::newRow("tiff") << "/p/scan.TIFF" << true;
    QTest::newRow("png") << "/p/a.png" << true;
    QTest::newRow("gif") << "/p/a.gif" << true;
    QTest::newRow("bmp") << "/p/a.Bmp" << true;
    QTest::newRow("pix") << "/p/a.pix" << true;
    QTest::newRow("ppm") << "/p/a.ppm" << true;
    QTest::newRow("pcx") << "/p/photo.pcx" << true;
    QTest::newRow("webp") << "/p/photo.WEBP" << true;
    QTest::newRow("jp2") << "/p/scan.jp2" << true;
    QTest::newRow("j2k codestream") << "/p/scan.j2k" << true;
    QTest::newRow("pgm") << "/p/grey.pgm" << true;
    QTest::newRow("pam") << "/p/a.pam" << true;
    QTest::newRow("txt refused") << "/p/notes.txt" << false;
    QTest::newRow("no extension") << "/p/scan" << false;
    // The extension is looked for anywhere in the path, not just at its end: ".jpg" in the
    // folder's name is enough to let notes.txt through.
    QTest::newRow("substring in folder") << "/p/shots.jpg.old/notes.txt" << true;
    QTest::newRow("folder named x.jpg") << "/p/x.jpg" << true;
    // The dot belongs to what is looked for, so a file simply called "jpg" does not match.
    QTest::newRow("jpg without dot") << "/p/jpg" << false;
  }
  void dropFilter() {
    QFETCH(QString, path);
    QTEST(DropAccepted(path), "accepted");
  }

  // Names are relative to a fresh directory that sameFile fills. "gone.jpg" is not created there,
  // so its rows show what happens when there is no file on disk to identify.
  void sameFile_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("same path") << "a.jpg"
                               << "a.jpg" << true;
    // Both names are created as separate files, so this row needs a file system that tells letter
    // case apart.
    QTest::newRow("case differs: two files") << "a.jpg"
                                             << "A.JPG" << false;
    QTest::newRow("dot segments") << "a.jpg"
                                  << "sub/../a.jpg" << true;
    QTest::newRow("symbolic link") << "a.jpg"
                                   << "link.jpg" << true;
    // A hard link has no target path to resolve, so cleaning or resolving paths cannot show that
    // the two are one; the identity of the file on disk has to be compared.
    QTest::newRow("hard link") << "a.jpg"
                               << "hard.jpg" << true;
    QTest::newRow("different files") << "a.jpg"
                                     << "b.jpg" << false;
    // Without a file on disk the cleaned path decides, so "./gone.jpg" still equals "gone.jpg",
    // and in the next row another letter case makes another file.
    QTest::newRow("missing, same name") << "gone.jpg"
                                        << "./gone.jpg" << true;
    QTest::newRow("missing, case differs") << "gone.jpg"
                                           << "GONE.JPG" << false;
    QTest::newRow("missing vs existing") << "gone.jpg"
                                         << "a.jpg" << false;
  }
  void sameFile() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir d(dir.path());
    for (const char* name : {"a.jpg", "A.JPG", "b.jpg"}) {
      QFile f(d.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(name);
    }
    QVERIFY(d.mkdir("sub"));
    QVERIFY(QFile::link(d.filePath("a.jpg"), d.filePath("link.jpg")));
    // QFile::link makes symbolic links on Unix, so the hard link is made with the POSIX call,
    // which returns 0 on success. The leading colons select the global function.
    QCOMPARE(::link(QFile::encodeName(d.filePath("a.jpg")).constData(),
                    QFile::encodeName(d.filePath("hard.jpg")).constData()),
             0);
    QFETCH(bool, same);
    const FileKey ka = FileKeyOf(d.filePath(a));
    const FileKey kb = FileKeyOf(d.filePath(b));
    QCOMPARE(SameFile(ka, kb), same);
    // The lookup strings agree: a shared string exactly when the same file.
    bool shared = false;
    // A key may give several strings, and one in common is enough. The check holds both ways: a
    // code path that looks files up by string must reach the same verdict as SameFile, with no
    // false match and no missed one.
    for (const QString& k : KeyStrings(ka)) shared = shared || KeyStrings(kb).contains(k);
    QCOMPARE(shared, same);
  }

  // Page row 0 takes the size from the image, so it switches off both controls. The scale factor
  // needs two things at once: a named page size and scale row 2.
  void enableRules_data() {
    QTest::addColumn<int>("pageRow");
    QTest::addColumn<int>("scaleRow");
    QTest::addColumn<bool>("orientation");
    QTest::addColumn<bool>("scaleFactor");
    QTest::newRow("image size, fit") << 0 << 0 << false << false;
    QTest::newRow("image size, by factor") << 0 << 2 << false << false;
    QTest::newRow("named, fit") << 1 << 0 << true << false;
    QTest::newRow("named, natural") << 3 << 1 << true << false;
    QTest::newRow("named, by factor") << 5 << 2 << true << true;
  }
  void enableRules() {
    QFETCH(int, pageRow);
    QFETCH(int, scaleRow);
    QTEST(OrientationEnabled(pageRow), "orientation");
    QTEST(ScaleFactorEnabled(pageRow, scaleRow), "scaleFactor");
  }

  void convertEnabled() {
    QVERIFY(!ConvertEnabled(0));
    QVERIFY(ConvertEnabled(1));
  }

  // The banner's band: the window's width, down to the first sunken line at
  // or below the banner's place.
  void bannerBand_data() {
    QTest::addColumn<int>("lineY");  // -1: no line
    QTest::addColumn<int>("baseY");
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("band");
    // A vertical dialog unit is an eighth of the base height, so the line at 53 ends the band at
    // 53 * 16 / 8 = 106 px.
    QTest::newRow("line under it, 2 px a unit") << 53 << 16 << 870 << QRect(0, 0, 870, 106);
    QTest::newRow("1.5 px a unit") << 53 << 12 << 653 << QRect(0, 0, 653, 80);  // 79.5 rounds up
    // 53 * 17 / 8 = 112.625, which rounds to 113; cutting off the fraction would leave the band a
    // pixel short of the line.
    QTest::newRow("rounding of 17 px fonts") << 53 << 17 << 870 << QRect(0, 0, 870, 113);
    // The band falls back to the height of the picture, 60 * 16 / 8 = 120 px. The line at 318 is
    // still in the table in this row and is not taken.
    QTest::newRow("no line: the table's height") << -1 << 16 << 870 << QRect(0, 0, 870, 120);
  }
  void bannerBand() {
    QFETCH(int, lineY);
    QFETCH(int, baseY);
    QFETCH(int, width);
    // The line at 318 stands before the nearer one in the table, so picking the first line by
    // table order would give the wrong band. The small picture with id 7 is there so that the
    // banner must be told from another picture.
    std::vector<ControlEntry> controls = {{-1, ControlKind::EtchedLine, nullptr, 0, 318, 435, 1},
                                          {-1, ControlKind::Picture, nullptr, 0, 0, 302, 60},
                                          {7, ControlKind::Picture, nullptr, 0, 10, 30, 30}};
    // This line is one unit narrower than the dialog's 435, so a separator need not span the full
    // width to be found.
    if (lineY >= 0) controls.push_back({-1, ControlKind::EtchedLine, nullptr, 0, lineY, 434, 1});
    // It starts at y = 20, higher than the real line. Taken for a separator, it would end the band
    // at 20 * 16 / 8 = 40 px.
    controls.push_back(
        {-1, ControlKind::EtchedLine, nullptr, 200, 20, 1, 30});  // upright: not a separator
    const DialogLayout layout{"CMainDlg", nullptr, 435, 349, controls};
    QTEST(BannerBand(layout, DialogUnits{7, baseY}, width), "band");
    // With no controls there is no banner, and the answer is a null rectangle instead of a band of
    // some default height.
    QCOMPARE(BannerBand(DialogLayout{"CMainDlg", nullptr, 435, 349, {}}, DialogUnits{7, 16}, 870),
             QRect());
  }

  // The banner's parts grow with the band's height; the pages keep to its
  // right end but never come further left than in the 655 x 82 drawing.
  void bannerLayout_data() {
    // The scale is the band's height over 82, so 123 gives 1.5. The first page stands 155 drawing
    // units from the right end, but not left of 500 units: at 870 x 123 the right end would give
    // 870 - 232.5 = 637.5, so the limit 500 * 1.5 = 750 wins.
    QTest::addColumn<QSizeF>("band");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRectF>("icon");
    QTest::addColumn<qreal>("firstPageX");
    QTest::addColumn<qreal>("ruleY");
    QTest::newRow("as drawn") << QSizeF(655, 82) << 1.0 << QRectF(14, 9, 64, 64) << 500.0 << 81.0;
    QTest::newRow("wider, same height")
        << QSizeF(870, 82) << 1.0 << QRectF(14, 9, 64, 64) << 715.0 << 81.0;
    QTest::newRow("2 px a unit") << QSizeF(870, 123) << 1.5 << QRectF(21, 13.5, 96, 96) << 750.0
                                 << 121.5;
    QTest::newRow("narrower than drawn")
        << QSizeF(400, 82) << 1.0 << QRectF(14, 9, 64, 64) << 500.0 << 81.0;
  }
  void bannerLayout() {
    QFETCH(QSizeF, band);
    const BannerLayout l = ComputeBannerLayout(band);
    QTEST(l.scale, "scale");
    QTEST(l.icon, "icon");
    QTEST(l.pages[0].x(), "firstPageX");
    QTEST(l.ruleY, "ruleY");
    QCOMPARE(l.band, QRectF(QPointF(0, 0), band));
    QCOMPARE(l.titlePixels, 30 * l.scale);
    // The pages keep their spacing as they move, so checking the first one's place and the
    // distance to the third pins the group. QCOMPARE compares floating-point values with a small
    // tolerance.
    QCOMPARE(l.pages[2].x() - l.pages[0].x(), 68 * l.scale);
    QCOMPARE(l.ruleWidth, 2 * l.scale);
  }

  // Drawn into a band of any size at any pixel ratio: blue at the left end,
  // the rule right along the bottom edge at both ends, every device pixel
  // painted.
  void bannerFillsItsPicture_data() {
    QTest::addColumn<QSize>("band");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("655 x 82") << QSize(655, 82) << 1.0;
    QTest::newRow("870 x 106") << QSize(870, 106) << 1.0;
    QTest::newRow("870 x 106 at 2") << QSize(870, 106) << 2.0;
    // 653 * 1.5 = 979.5, so the picture must be 980 device pixels wide. The half pixel at the
    // right end is the one that could be left unpainted.
    QTest::newRow("653 x 80 at 1.5") << QSize(653, 80) << 1.5;
  }
  void bannerFillsItsPicture() {
    QFETCH(QSize, band);
    QFETCH(qreal, ratio);
    const QImage image = BannerPixmap(band, ratio).toImage();
    // Sizes are rounded up, so that a fractional ratio does not leave the band's last column or
    // row uncovered.
    QCOMPARE(image.size(), QSize(qCeil(band.width() * ratio), qCeil(band.height() * ratio)));
    // Column 2 lies left of the icon, which starts at 14 units, so this reads the background
    // itself.
    const QRgb left = image.pixel(2, image.height() / 2);
    QVERIFY2(qBlue(left) > qRed(left) + 60, qPrintable(QString::number(left, 16)));
    // The last row is read near both ends and in the middle. An unpainted pixel has equal red and
    // blue and fails the first condition, as white would, and the upper limit on blue also rules
    // out a light shade.
    for (int x : {1, image.width() / 2, image.width() - 2}) {
      const QRgb rule = image.pixel(x, image.height() - 1);
      QVERIFY2(qBlue(rule) > qRed(rule) + 40 && qBlue(rule) < 160,
               qPrintable(QString::number(rule, 16)));
    }
    // An empty size has no height to scale by, so the layout must come back with an empty band.
    QCOMPARE(ComputeBannerLayout(QSizeF()).band, QRectF());
  }

  // The field starts at 7 to show whether it was written. A number out of range is still stored
  // and reported, while text that is no number leaves the 7 in place.
  void scaleFactor_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("check");
    QTest::addColumn<double>("value");  // the field afterwards (starts at 7)
    QTest::newRow("one") << "1" << int(ScaleFactorCheck::Ok) << 1.0;
    QTest::newRow("blanks around") << "  2.5 " << int(ScaleFactorCheck::Ok) << 2.5;
    // Both limits belong to the range: 0.00001 and 9999999 pass, and 0 and 10000000 do not.
    QTest::newRow("smallest") << "0.00001" << int(ScaleFactorCheck::Ok) << 0.00001;
    QTest::newRow("largest") << "9999999" << int(ScaleFactorCheck::Ok) << 9999999.0;
    QTest::newRow("exponent") << "1e2" << int(ScaleFactorCheck::Ok) << 100.0;
    QTest::newRow("zero stored, out of range") << "0" << int(ScaleFactorCheck::OutOfRange) << 0.0;
    QTest::newRow("negative") << "-3" << int(ScaleFactorCheck::OutOfRange) << -3.0;
    QTest::newRow("too large") << "10000000" << int(ScaleFactorCheck::OutOfRange) << 1e7;
    QTest::newRow("words") << "abc" << int(ScaleFactorCheck::NotNumber) << 7.0;
    QTest::newRow("empty") << "" << int(ScaleFactorCheck::NotNumber) << 7.0;
    QTest::newRow("trailing text") << "2x" << int(ScaleFactorCheck::NotNumber) << 7.0;
    // A comma is refused in whatever locale, rather than read as 2 with text behind it.
    QTest::newRow("comma decimal") << "2,5" << int(ScaleFactorCheck::NotNumber) << 7.0;
    // The C library's strtod accepts "inf", "nan" and "0x10", so these three rows require a
    // stricter reading than a plain call to it.
    QTest::newRow("infinity") << "inf" << int(ScaleFactorCheck::NotNumber) << 7.0;
    QTest::newRow("nan") << "nan" << int(ScaleFactorCheck::NotNumber) << 7.0;
    QTest::newRow("hexadecimal") << "0x10" << int(ScaleFactorCheck::NotNumber) << 7.0;
  }
  void scaleFactor() {
    QFETCH(QString, text);
    QFETCH(int, check);
    QFETCH(double, value);
    double field = 7;
    // The table holds the enum as an int, and QCOMPARE wants the same type on both sides.
    QCOMPARE(int(ReadScaleFactor(text, field)), check);
    QCOMPARE(field, value);
  }

  // The text is the shortest that gives the number, with no trailing zeros. The same form shows up
  // in the range message, where the lower limit reads "1e-05".
  void scaleFactorTexts() {
    QCOMPARE(FormatScaleFactor(1), QString("1"));
    QCOMPARE(FormatScaleFactor(0.5), QString("0.5"));
    QCOMPARE(FormatScaleFactor(0.1), QString("0.1"));
    QVERIFY(ScaleFactorMessage(ScaleFactorCheck::Ok).isEmpty());
    QCOMPARE(ScaleFactorMessage(ScaleFactorCheck::NotNumber), QString("请输入一个数字。"));
    QCOMPARE(ScaleFactorMessage(ScaleFactorCheck::OutOfRange),
             QString("请输入一个介于 1e-05 和 9999999 之间的数字。"));
  }

  // The edit shows and reads "." in every process locale: in a
  // comma-decimal one it would otherwise reject the text it showed itself.
  void scaleFactorInTheProcessLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("C") << QByteArray("C") << 2.5 << "2.5";
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << 2.5 << "2.5";
    QTest::newRow("de_DE, smallest") << QByteArray("de_DE.UTF-8") << 0.00001 << "1e-05";
    // Seven digits before the point and eight after make fifteen. The usual six significant digits
    // would show "1.23457e+06" and lose the value on the way back.
    QTest::newRow("de_DE, 15 digits")
        << QByteArray("de_DE.UTF-8") << 1234567.12345678 << "1234567.12345678";
    QTest::newRow("fr_FR") << QByteArray("fr_FR.UTF-8") << 0.75 << "0.75";
  }
  void scaleFactorInTheProcessLocale() {
    QFETCH(QByteArray, locale);
    QFETCH(double, value);
    QFETCH(QString, shown);
    // The string setlocale returns may be overwritten by a later call, so it is copied before
    // UseLocale changes the locale.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!UseLocale(locale)) QSKIP("the locale cannot be built on this machine");
    if (locale != "C") {
      char probe[16];
      // printf follows the decimal sign of the process locale. Without this probe, a locale that
      // did not take effect would let the row pass without testing anything.
      std::snprintf(probe, sizeof probe, "%.1f", 2.5);
      QCOMPARE(probe, "2,5");  // the locale is really in force
    }
    const QString text = FormatScaleFactor(value);
    // The results are gathered first and the locale restored before the comparisons below, because
    // a failing QCOMPARE returns from the function at once and would leave the foreign locale to
    // the tests that follow.
    double field = 7;
    const ScaleFactorCheck check = ReadScaleFactor(text, field);
    std::setlocale(LC_ALL, before.c_str());
    QCOMPARE(text, shown);
    QCOMPARE(int(check), int(ScaleFactorCheck::Ok));
    QCOMPARE(field, value);
  }

  // The two keys have separate rules. Delete acts on the list unless a text editor or another
  // window has the focus, while Enter presses a button only when that button holds the focus
  // itself.
  void keys_data() {
    QTest::addColumn<int>("focus");
    QTest::addColumn<bool>("deletes");
    QTest::addColumn<bool>("enterPresses");
    QTest::newRow("image list") << int(FocusPlace::ImageList) << true << false;
    QTest::newRow("text editor") << int(FocusPlace::TextEditor) << false << false;
    QTest::newRow("push button") << int(FocusPlace::PushButton) << true << true;
    QTest::newRow("drop-down list") << int(FocusPlace::OtherControl) << true << false;
    QTest::newRow("another window") << int(FocusPlace::OtherWindow) << false << false;
  }
  void keys() {
    QFETCH(int, focus);
    QTEST(DeleteKeyRemovesRows(FocusPlace(focus)), "deletes");
    QTEST(EnterPressesButton(FocusPlace(focus)), "enterPresses");
  }

  void quitQuestion_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("question");
    QTest::newRow("empty list quits at once") << 0 << false << "";
    QTest::newRow("one image") << 1 << true << "退出并丢弃列表中的 1 个图像吗?";
    QTest::newRow("many images") << 250 << true << "退出并丢弃列表中的 250 个图像吗?";
  }
  void quitQuestion() {
    QFETCH(int, rows);
    QFETCH(bool, asks);
    QCOMPARE(QuitAsks(rows), asks);
    // With an empty list nothing is asked, so the text is not requested and the empty column of
    // that row goes unused.
    if (asks) QTEST(QuitQuestion(rows), "question");
  }

  // Frames done but not written are failures, and they come off the total. Midway, 4 done and 3
  // written make one failure, so 13 expected pages become 12.
  void progressPages_data() {
    QTest::addColumn<int>("pagesWritten");
    QTest::addColumn<int>("framesDone");
    QTest::addColumn<int>("framesExpected");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::newRow("start") << 0 << 0 << 13 << 0 << 13;
    QTest::newRow("all pages") << 5 << 5 << 9 << 5 << 9;
    // 13 rows, one of which cannot be loaded: a 12-page PDF.
    QTest::newRow("a failed row leaves the total") << 12 << 13 << 13 << 12 << 12;
    QTest::newRow("midway past a failure") << 3 << 4 << 13 << 3 << 12;
    QTest::newRow("nothing written") << 0 << 3 << 3 << 0 << 0;
    // One failure would bring the total to 2 - 1 = 1, below the 2 pages already written. The total
    // is held at the pages written, so the progress cannot pass its end.
    QTest::newRow("expected below done") << 2 << 3 << 2 << 2 << 2;
  }
  void progressPages() {
    QFETCH(int, pagesWritten);
    QFETCH(int, framesDone);
    QFETCH(int, framesExpected);
    QFETCH(int, done);
    QFETCH(int, total);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(ProgressPages(pagesWritten, framesDone, framesExpected), (PageCount{done, total}));
  }

  // A merged run has one file for the whole list, so stopping it also takes the PDF from rows that
  // were already converted. With a file per image, a finished row keeps its own and only the row
  // being converted is marked.
  void rowLeftWithoutPdf_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("reach");
    QTest::addColumn<bool>("marks");
    using R = RowReach;
    QTest::newRow("merged, converted") << OutputType::Merged << int(R::Done) << true;
    QTest::newRow("merged, converting") << OutputType::Merged << int(R::Converting) << true;
    // A failed row already tells why it has no PDF, and the mark would overwrite that reason.
    QTest::newRow("merged, failed keeps its cause")
        << OutputType::Merged << int(R::Failed) << false;
    QTest::newRow("merged, not reached") << OutputType::Merged << int(R::NotReached) << false;
    QTest::newRow("separate, written") << OutputType::PerImage << int(R::Done) << false;
    QTest::newRow("separate, stopped inside") << OutputType::PerImage << int(R::Converting) << true;
    QTest::newRow("separate, failed") << OutputType::PerImage << int(R::Failed) << false;
    QTest::newRow("separate, not reached") << OutputType::PerImage << int(R::NotReached) << false;
  }
  void rowLeftWithoutPdf() {
    QFETCH(int, type);
    QFETCH(int, reach);
    QTEST(RowLeftWithoutPdf(type, RowReach(reach)), "marks");
  }

  void cancelMessage_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("written");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("message");
    QTest::newRow("merged, new file")
        << OutputType::Merged << 0 << false << "已取消: 没有写入任何文件";
    QTest::newRow("merged, existing file kept")
        << OutputType::Merged << 0 << true << "已取消: 没有写入任何文件; 原有的文件已保留";
    QTest::newRow("separate, some written")
        << OutputType::PerImage << 7 << false << "已取消: 已写入 7 个文件到 /out/scans";
    // The flag for a kept file is set here and changes nothing: it has a say only in the merged
    // message. The folder is named only when files were written to it.
    QTest::newRow("separate, one written")
        << OutputType::PerImage << 1 << true << "已取消: 已写入 1 个文件到 /out/scans";
    QTest::newRow("separate, none written")
        << OutputType::PerImage << 0 << false << "已取消: 没有写入任何文件";
  }
  void cancelMessage() {
    QFETCH(int, type);
    QFETCH(int, written);
    QFETCH(bool, kept);
    QTEST(CancelMessage(type, written, "/out/scans", kept), "message");
    QCOMPARE(CancelledRowText(), QString("已取消"));
  }

  void failedRowsMessage_data() {
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << 0 << 4 << "";
    QTest::newRow("one of twelve")
        << 1 << 12 << "1 / 12 个图像无法载入:\nf0.png: damaged: PNG: data ends at row 3 of 9";
    // Exactly five failures are all listed and no closing line follows; the count of further ones
    // starts with the sixth.
    QTest::newRow("five named")
        << 5 << 5
        << "5 / 5 个图像无法载入:\nf0.png: damaged: PNG: data ends at row 3 of 9\nf1.png: no such "
           "file\n"
           "f2.png: damaged: PNG: data ends at row 3 of 9\nf3.png: no such file\n"
           "f4.png: damaged: PNG: data ends at row 3 of 9";
    // Five of the eight are named and the last line counts the other 8 - 5 = 3.
    QTest::newRow("the rest counted")
        << 8 << 20
        << "8 / 20 个图像无法载入:\nf0.png: damaged: PNG: data ends at row 3 of 9\nf1.png: no such "
           "file\n"
           "f2.png: damaged: PNG: data ends at row 3 of 9\nf3.png: no such file\n"
           "f4.png: damaged: PNG: data ends at row 3 of 9\n……另外 3 个";
  }
  void failedRowsMessage() {
    QFETCH(int, failed);
    QFETCH(int, rows);
    std::vector<RowFailure> failures;
    // The causes alternate so that each line must carry its own row's reason. The failures hold
    // full paths, while the message shows just the file name.
    for (int i = 0; i < failed; ++i) {
      failures.push_back({QString("/scans/f%1.png").arg(i),
                          i % 2 ? "no such file" : "damaged: PNG: data ends at row 3 of 9"});
    }
    QTEST(FailedRowsMessage(failures, rows), "message");
  }

  void previewGeometry_data() {
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<int>("iw");
    QTest::addColumn<int>("ih");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QRect>("box");
    // Box of 100 x 100: W = H = 115.
    QTest::newRow("wide 400x200") << 115 << 115 << 400 << 200 << true << QRect(5, 30, 100, 50);
    // 100 x 300 fitted into 100 high is 33 wide. The margin (100 - 33) / 2 = 33 comes off both
    // sides, which leaves 100 - 66 = 34: the halving in whole numbers gives the box a pixel more
    // than the fitted width.
    QTest::newRow("tall 100x300") << 115 << 115 << 100 << 300 << true << QRect(38, 5, 34, 100);
    // A picture smaller than the pane is enlarged to fill the box, not shown at its own size.
    QTest::newRow("square in square") << 115 << 115 << 50 << 50 << true << QRect(5, 5, 100, 100);
    // A pane of 192 x 227 client pixels: box 177 x 212, n = 212 / 2 = 106,
    // d = (177 - 106) / 2 = 35.
    QTest::newRow("empty pane 1:2") << 192 << 227 << 200 << 400 << false << QRect(40, 5, 107, 212);
    // A picture size of 0 x 0 has no proportions to fit, so the box stays whole and there is no
    // division by zero.
    QTest::newRow("first load failed") << 192 << 227 << 0 << 0 << true << QRect(5, 5, 177, 212);
  }
  void previewGeometry() {
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(int, iw);
    QFETCH(int, ih);
    QFETCH(bool, has);
    QFETCH(QRect, box);
    const PreviewLayout l = ComputePreviewLayout(W, H, iw, ih, has);
    QCOMPARE(l.box.rect(), box);
    // The ground depends only on whether a picture was asked for. After a failed first load it is
    // therefore grey with neither picture nor word, while the empty pane is white with the word.
    QCOMPARE(l.ground, has ? kPreviewGrey : kPreviewWhite);
    QCOMPARE(l.picture, has && iw > 0);
    QCOMPARE(l.word, !has);
  }

  void previewShadowsAndWord() {
    // Picture: the shadow hugs the box's right and bottom edges.
    PreviewLayout l = ComputePreviewLayout(115, 115, 400, 200, true);
    QCOMPARE(l.shadow.size(), size_t{2});
    // Right and bottom here are the edges just past the box, 5 + 100 = 105 and 30 + 50 = 80, not
    // QRect's right() and bottom(), which are one less.
    QCOMPARE(l.shadow[0],
             QRect(105, 34, 2, 49));  // x = right .. right + 1, y = top + 4 .. bottom + 2
    QCOMPARE(l.shadow[1],
             QRect(9, 81, 98, 2));  // y = bottom + 1 .. bottom + 2, x = left + 4 .. right + 1
    // Empty: along the pane's own edges; "Preview" in the upper middle.
    l = ComputePreviewLayout(192, 227, 200, 400, false);
    // Both strips end at x = 190 and y = 225 in the 192 x 227 pane and overlap in the corner. They
    // depend on the pane's size and not on the narrower 1:2 box.
    QCOMPARE(l.shadow[0], QRect(189, 5, 2, 221));
    QCOMPARE(l.shadow[1], QRect(5, 224, 186, 2));
    // m = 107 / 10 = 10, q = 212: T = (50, 5 + 53, 147 - 10, 5 + 106).
    QCOMPARE(l.wordRect, QRect(QPoint(50, 58), QPoint(136, 110)));
    // No picture ever decoded: neither picture nor shadow.
    l = ComputePreviewLayout(192, 227, 0, 0, true);
    // There is no picture to cast a shadow, yet the four sides of the frame are still there.
    QVERIFY(l.shadow.empty());
    QVERIFY(!l.picture);
    QCOMPARE(l.frame.size(), size_t{4});
  }

  void windowCommandLine_data() {
    using A = WindowCommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<WindowCommandLine::Action>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("bad");
    QTest::newRow("none") << QStringList{} << A::Run << QStringList{} << QString();
    QTest::newRow("files in order")
        << QStringList{"b.jpg", "a.png"} << A::Run << QStringList{"b.jpg", "a.png"} << QString();
    QTest::newRow("help") << QStringList{"a.jpg", "--help"} << A::Help << QStringList{"a.jpg"}
                          << QString();
    QTest::newRow("-h") << QStringList{"-h"} << A::Help << QStringList{} << QString();
    QTest::newRow("version") << QStringList{"--version"} << A::Version << QStringList{}
                             << QString();
    QTest::newRow("-V") << QStringList{"-V"} << A::Version << QStringList{} << QString();
    // The parser stops at the first option it does not know and hands it back as written, so that
    // the message can name it.
    QTest::newRow("unknown") << QStringList{"a.jpg", "--frobnicate"} << A::UsageError
                             << QStringList{"a.jpg"} << "--frobnicate";
    QTest::newRow("unknown short") << QStringList{"-x"} << A::UsageError << QStringList{} << "-x";
    QTest::newRow("after -- all files") << QStringList{"--", "--help", "-x.jpg"} << A::Run
                                        << QStringList{"--help", "-x.jpg"} << QString();
    // A single dash has no option letter, so it is passed on as a file name instead of being
    // reported as unknown.
    QTest::newRow("lone dash is a file")
        << QStringList{"-"} << A::Run << QStringList{"-"} << QString();
    // Qt's own options must be recognised along with the value that follows, or "offscreen" would
    // end up in the list as an image.
    QTest::newRow("Qt's option and its value") << QStringList{"-platform", "offscreen", "a.jpg"}
                                               << A::Run << QStringList{"a.jpg"} << QString();
    QTest::newRow("Qt's option, two dashes")
        << QStringList{"--style", "fusion", "a.jpg"} << A::Run << QStringList{"a.jpg"} << QString();
    // The value is part of the same argument here, so the next one must not be swallowed with it;
    // the same goes for a flag without a value, below.
    QTest::newRow("Qt's option with =")
        << QStringList{"-style=fusion", "a.jpg"} << A::Run << QStringList{"a.jpg"} << QString();
    QTest::newRow("Qt's flag") << QStringList{"-reverse", "a.jpg"} << A::Run << QStringList{"a.jpg"}
                               << QString();
  }
  void windowCommandLine() {
    QFETCH(QStringList, arguments);
    const WindowCommandLine line = ParseWindowCommandLine(arguments);
    QTEST(line.action, "action");
    // Files matter only when the window is going to open, so the files column of the help, version
    // and error rows is not compared.
    if (line.action == WindowCommandLine::Action::Run) QTEST(line.files, "files");
    QTEST(line.badOption, "bad");
  }

  // The real program, with no display at all: it answers and ends.
  void windowCommandLineWithoutDisplay() {
    // The child starts from this process's environment, so that it still finds its libraries.
    // QT_QPA_PLATFORM has to go with the display variables: set to offscreen, it would give the
    // program a platform to run on and the test would prove nothing.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    // The locales an earlier case built for this process are not the
    // program's (glibc keeps what it read of them, which LeakSanitizer
    // reports at the child's exit).
    env.remove("LOCPATH");
    // The checks below look for English words such as "Usage" in the output.
    env.insert("TESSALY_LANG", "en");
    // QVERIFY and QCOMPARE return without a value when they fail, so the lambda has to return void
    // and hands its results back through references.
    const auto run = [&](const QStringList& args, int& status, QByteArray& out, QByteArray& err) {
      QProcess p;
      p.setProcessEnvironment(env);
      p.start(TESSALY_BIN_DIR "/tessaly", args);
      // The time limit turns a program that opens a window or hangs into a failure instead of a
      // test that does not end.
      QVERIFY(p.waitForFinished(20000));
      QCOMPARE(p.exitStatus(), QProcess::NormalExit);
      status = p.exitCode();
      out = p.readAllStandardOutput();
      err = p.readAllStandardError();
    };
    // Starting from -1 keeps a first run that broke off before setting the status from passing as
    // exit code 0.
    int status = -1;
    QByteArray out, err;
    run({"--version"}, status, out, err);
    QCOMPARE(status, 0);
    QVERIFY2(out.startsWith("tessaly ") && out.endsWith("\n"), out.constData());
    run({"--help"}, status, out, err);
    QCOMPARE(status, 0);
    QVERIFY2(out.contains("--version") && out.contains("Usage"), out.constData());
    run({"--no-such-option"}, status, out, err);
    // For a wrong option standard output stays empty and the message goes to standard error, so a
    // script reading the output does not take the error for an answer.
    QCOMPARE(status, kWindowExitUsage);
    QVERIFY(out.isEmpty());
    QVERIFY2(err.contains("--no-such-option") && err.contains("--help"), err.constData());
  }

  // Each side is the smaller of the written size and the room on the screen, taken separately:
  // 1280 x 690 limits the height to 690 and leaves the width at 870.
  void smallestWindowSize_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("smallest");
    const QSize written(870, 742);
    QTest::newRow("roomy screen") << QSize(1920, 1040) << written;
    QTest::newRow("150 % of 1080 lines") << QSize(1280, 690) << QSize(870, 690);
    QTest::newRow("narrow") << QSize(800, 1000) << QSize(800, 742);
    QTest::newRow("both") << QSize(640, 480) << QSize(640, 480);
    // A default QSize is -1 x -1. Taking the minimum with it would give a negative window size, so
    // an invalid size means no limit.
    QTest::newRow("unknown screen") << QSize() << written;
  }
  void smallestWindowSize() {
    QFETCH(QSize, available);
    QTEST(SmallestWindowSize(QSize(870, 742), available), "smallest");
  }

  // Orders as letters: "ABCD" with B, C dragged to gap 4 gives "ADBC".
  void dragOrder_data() {
    // A gap is numbered in the list as it stands before the drag: gap 0 is above the first row,
    // and gap n is below the last of n rows.
    QTest::addColumn<QString>("rows");
    QTest::addColumn<std::vector<int>>("moved");
    QTest::addColumn<int>("gap");
    QTest::addColumn<QString>("expected");  // empty: no change
    QTest::newRow("one row below the next") << "ABCD" << std::vector<int>{0} << 2 << "BACD";
    QTest::newRow("one row to the top") << "ABCD" << std::vector<int>{3} << 0 << "DABC";
    QTest::newRow("block to the end") << "ABCD" << std::vector<int>{1, 2} << 4 << "ADBC";
    QTest::newRow("block to the top") << "ABCD" << std::vector<int>{2, 3} << 0 << "CDAB";
    // B is the only unmoved row above gap 2, then come the dragged A, C and E in their old order,
    // then D.
    QTest::newRow("scattered rows gather at the gap")
        << "ABCDE" << std::vector<int>{0, 2, 4} << 2 << "BACED";
    // Gaps 1 and 2 are the two sides of row 1, so dropping it at either leaves the order as it
    // was, which is reported as an empty order.
    QTest::newRow("onto its own place") << "ABCD" << std::vector<int>{1} << 1 << "";
    QTest::newRow("just below itself") << "ABCD" << std::vector<int>{1} << 2 << "";
    QTest::newRow("gap inside the block") << "ABCD" << std::vector<int>{1, 2} << 2 << "";
    // Gap 9 is treated as gap 3, the end of the list, so A goes last.
    QTest::newRow("gap past the end clamps") << "ABC" << std::vector<int>{0} << 9 << "BCA";
    QTest::newRow("nothing moved") << "ABC" << std::vector<int>{} << 0 << "";
  }
  void dragOrder() {
    QFETCH(QString, rows);
    QFETCH(std::vector<int>, moved);
    QFETCH(int, gap);
    QFETCH(QString, expected);
    // Each entry is the old index of the row that comes to that place. An empty result means no
    // change, and it spells the empty string the table expects.
    const std::vector<int> order = DragOrder(static_cast<int>(rows.size()), moved, gap);
    QString got;
    for (int r : order) got += rows[r];
    QCOMPARE(got, expected);
  }

  void nameOrderAndReverse() {
    // Natural order, as tessaly-cli --sort natural: numbers by value, case
    // aside; an ordered list is left as it is.
    const QStringList paths{"/s/scan10.png", "/s/Scan2.png", "/s/scan1.png", "/s/a/z.png"};
    // The folder counts too: "/s/a/z.png" comes first because "a" sorts before "scan", though "z"
    // alone would come last. The rest follow as 1, 2, 10.
    QCOMPARE(NaturalNameOrder(paths), (std::vector<int>{3, 2, 1, 0}));
    // Plain text order would put "10" before "2" and report a change here.
    QVERIFY(NaturalNameOrder({"/s/1.png", "/s/2.png", "/s/10.png"}).empty());
    QCOMPARE(ReversedOrder(3), (std::vector<int>{2, 1, 0}));
    // Turning round one row or none changes nothing, which is told by an empty order, as in
    // DragOrder.
    QVERIFY(ReversedOrder(1).empty());
    QVERIFY(ReversedOrder(0).empty());
  }
};

// The macro creates the application object before the tests run, and the QPixmap behind the banner
// test needs one.
QTEST_MAIN(RulesTest)
#include "gui_main_rules_test.moc"
