// CLinkLabel: gradient bands, text formats, blinking, shadow, rotation,
// frames, the link cursor and what a click opens.
#include "ui/link_label.h"

#include <QSignalSpy>
#include <QtTest>

#include "ui/link_cursor.h"

using namespace tessaly::ui;

namespace {

// Checks the label mainly by what it paints: a test sets it up through its setters, grabs it as an
// image and reads single pixels with At and Hex, or the extent of the text with Ink. The band and
// format rules are also tested without a widget, by calling GradientBands and LinkLabelTextFormat
// on rows of data. The click tests inject an opener that only records addresses, so no browser or
// mail program starts.
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }
// Gives the colour as text, so that a failed comparison prints it readably. The padding keeps
// leading zeros: 0x050201 becomes 050201, not 50201.
QString Hex(QRgb c) {
  return QString::number(c & 0xFFFFFFu, 16).rightJustified(6, QLatin1Char('0'));
}

// Bounding box of the pixels that differ from `ground` by more than
// `tolerance` in a channel.
QRect Ink(const QImage& image, QRgb ground, int tolerance = 0) {
  // Starts as a null rectangle. If no pixel differs it stays null and isValid() is false, which
  // the callers read as "nothing painted".
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      // The alpha byte is left out, so a ground given as 0xFFFFFF matches an opaque white pixel.
      // The comparison is strict: with tolerance 1, a channel off by one still counts as ground.
      if (std::abs(qRed(c) - qRed(ground)) > tolerance ||
          std::abs(qGreen(c) - qGreen(ground)) > tolerance ||
          std::abs(qBlue(c) - qBlue(ground)) > tolerance) {
        // Uniting with a null rectangle gives the other one, so the first differing pixel needs no
        // special case.
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return box;
}

}  // namespace

class LinkLabelTest : public QObject {
  Q_OBJECT
 private slots:
  // min(100, width) bands; each channel steps by (end - start) * 256 / bands,
  // truncated, so the last band stops short of the end colour.
  void gradientBands_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QRgb>("start");
    QTest::addColumn<QRgb>("end");
    // count is the number of bands in the whole gradient, index the one band the row checks.
    // bandRight is exclusive: a band from 49 to 50 is one pixel wide.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("bandLeft");
    QTest::addColumn<int>("bandRight");
    QTest::addColumn<QRgb>("colour");
    // Steps 65280/50 = 1305, 32768/50 = 655, 16384/50 = 327.
    QTest::newRow("50 wide, first")
        << 50 << 0x000000u << 0xFF8040u << 50 << 0 << 0 << 1 << 0x000000u;
    // One step from black, each sum divided by 256 and cut: 1305 gives 5, 655 gives 2 and 327
    // gives 1, hence 050201.
    QTest::newRow("50 wide, second")
        << 50 << 0x000000u << 0xFF8040u << 50 << 1 << 1 << 2 << 0x050201u;
    // After 49 steps red is 49 * 1305 = 63945, or 249 (F9); green 32095, or 125 (7D); blue 16023,
    // or 62 (3E).
    QTest::newRow("50 wide, last short of end")
        << 50 << 0x000000u << 0xFF8040u << 50 << 49 << 49 << 50 << 0xF97D3Eu;
    // Falling: -65280/50 truncates to -1305; 65280 - 1305 = 63975 -> 249.
    QTest::newRow("falling, second")
        << 50 << 0xFFFFFFu << 0x000000u << 50 << 1 << 1 << 2 << 0xF9F9F9u;
    // 65280 - 49 * 1305 = 1335, which gives 5: a falling gradient stops short of black in the same
    // way.
    QTest::newRow("falling, last")
        << 50 << 0xFFFFFFu << 0x000000u << 50 << 49 << 49 << 50 << 0x050505u;
    // The step is 65280 / 100 = 652, so band 1 has blue 652 / 256 = 2. Its width is 250 / 100 = 2,
    // from 2 to 4.
    QTest::newRow("250 wide: 100 bands of 2")
        << 250 << 0x000000u << 0x0000FFu << 100 << 1 << 2 << 4 << 0x000002u;
    // Band 99 starts at 99 * 2 = 198 and takes the remaining 52 pixels. Its blue is 99 * 652 =
    // 64548, or 252 (FC).
    QTest::newRow("250 wide: last band to the edge")
        << 250 << 0x000000u << 0x0000FFu << 100 << 99 << 198 << 250 << 0x0000FCu;
    QTest::newRow("150 wide: 100 bands of 1")
        << 150 << 0x000000u << 0x0000FFu << 100 << 98 << 98 << 99 << 0x0000F9u;
    // 150 / 100 is cut to 1, so the first 99 bands cover 99 pixels and the last takes the other
    // 51.
    QTest::newRow("150 wide: last 51 wide")
        << 150 << 0x000000u << 0x0000FFu << 100 << 99 << 99 << 150 << 0x0000FCu;
    // A single band takes no step, so it has the start colour and the end colour doesn't appear.
    QTest::newRow("one pixel") << 1 << 0x123456u << 0xFFFFFFu << 1 << 0 << 0 << 1 << 0x123456u;
  }
  void gradientBands() {
    QFETCH(int, width);
    QFETCH(QRgb, start);
    QFETCH(QRgb, end);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(int, bandLeft);
    QFETCH(int, bandRight);
    QFETCH(QRgb, colour);
    const std::vector<GradientBand> bands = GradientBands(0, width, start, end);
    // A wrong count returns from the test here, before index could reach past the end of the
    // vector.
    QCOMPARE(static_cast<int>(bands.size()), count);
    const GradientBand& b = bands[static_cast<size_t>(index)];
    QCOMPARE(b.left, bandLeft);
    QCOMPARE(b.right, bandRight);
    QCOMPARE(Hex(b.colour), Hex(colour));
  }

  // An empty range has no bands, and the band count is the divisor of the colour step, so this
  // case must give an empty list.
  void gradientOfNothing() { QVERIFY(GradientBands(10, 10, 0, 0xFFFFFF).empty()); }

  // On screen: a 50-pixel label shows 50 one-pixel bands, over the full height.
  void gradientPainted() {
    CLinkLabel label;
    label.resize(50, 12);
    label.SetBkColor(QColor(0, 0, 0), QColor(0xFF, 0x80, 0x40), true);
    // The checks use label coordinates as image coordinates, which holds for a device pixel ratio
    // of 1.
    const QImage img = label.grab().toImage();
    const std::vector<GradientBand> bands = GradientBands(0, 50, 0x000000, 0xFF8040);
    for (int x = 0; x < 50; ++x) {
      QCOMPARE(Hex(At(img, x, 0)), Hex(bands[static_cast<size_t>(x)].colour));
      QCOMPARE(Hex(At(img, x, 11)), Hex(bands[static_cast<size_t>(x)].colour));
      // Red rises by 1305 / 256, at least 5 per band, so neighbouring columns can't share a colour
      // even after the cut.
      if (x > 0) QVERIFY(At(img, x, 5) != At(img, x - 1, 5));
    }
    // A written-out value, so the painted colour is also checked independently of GradientBands.
    QCOMPARE(Hex(At(img, 49, 6)), QStringLiteral("f97d3e"));
  }

  void textFormat_data() {
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("wordWrap");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    const int top = Qt::AlignTop;
    QTest::newRow("left wraps") << int(Qt::AlignLeft) << true << "a"
                                << int(top | Qt::AlignLeft | Qt::TextWordWrap);
    // Only left alignment heeds the wordWrap argument; the centre and right rows below pass false
    // and still expect wrapping.
    QTest::newRow("left without wrap")
        << int(Qt::AlignLeft) << false << "a" << int(top | Qt::AlignLeft);
    QTest::newRow("centre always wraps")
        << int(Qt::AlignHCenter) << false << "a" << int(top | Qt::AlignHCenter | Qt::TextWordWrap);
    QTest::newRow("right always wraps")
        << int(Qt::AlignRight) << false << "a" << int(top | Qt::AlignRight | Qt::TextWordWrap);
    QTest::newRow("tab expands") << int(Qt::AlignLeft) << false << "a\tb"
                                 << int(top | Qt::AlignLeft | Qt::TextExpandTabs);
    // Vertical centring overrides the rest: the left alignment turns into a horizontal centre, and
    // neither the wrap flag nor the tab flag is expected, although the row asks for wrapping and
    // has a tab.
    QTest::newRow("vertical centre: one line")
        << int(Qt::AlignLeft | Qt::AlignVCenter) << true << "a\tb"
        << int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
    // Qt's TextSingleLine would treat the break as a space, so text with a line break falls back
    // to the top, still centred horizontally.
    QTest::newRow("vertical centre with line break")
        << int(Qt::AlignVCenter) << false << "a\r\nb" << int(top | Qt::AlignHCenter);
  }
  void textFormat() {
    QFETCH(int, alignment);
    QFETCH(bool, wordWrap);
    QFETCH(QString, text);
    QTEST(LinkLabelTextFormat(Qt::Alignment(alignment), wordWrap, text), "format");
  }

  // Text blink: phase 0 paints the text in the ground's colour, the timer
  // (500 ms) toggles the phase; background blink runs the timer but paints
  // the same in both phases.
  void blink() {
    CLinkLabel label(QStringLiteral("HHHH"), nullptr);
    label.resize(60, 20);
    label.SetBkColor(QColor(0xFF, 0xFF, 0xFF)).SetTextColor(QColor(0, 0, 0));
    const QRgb white = 0xFFFFFF;
    // Shows that the text is visible at all, without which the empty Ink below would prove
    // nothing.
    QVERIFY(Ink(label.grab().toImage(), white).isValid());

    label.SetTextBlink(true);
    QCOMPARE(label.Blink(), CLinkLabel::BlinkMode::Text);
    QVERIFY(label.IsBlinkTimerRunning());
    // Finds the timer as a child object of the label, so the test depends on the label being its
    // QObject parent.
    const QTimer* timer = label.findChild<QTimer*>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 500);
    // The event loop hasn't run since the timer started, so the phase can't have toggled before
    // the grab below.
    QCOMPARE(label.BlinkPhase(), false);
    QVERIFY(!Ink(label.grab().toImage(), white).isValid());  // the text is gone
    // Runs the event loop until the phase toggles. Nothing handles events between its return and
    // the next grab, so the phase holds for that picture.
    QTRY_VERIFY_WITH_TIMEOUT(label.BlinkPhase(), 3000);
    QVERIFY(Ink(label.grab().toImage(), white).isValid());
    // Waits for the hidden phase on purpose: blinking is then switched off while the text is
    // invisible, and the text has to come back all the same.
    QTRY_VERIFY_WITH_TIMEOUT(!label.BlinkPhase(), 3000);

    label.SetTextBlink(false);
    QCOMPARE(label.Blink(), CLinkLabel::BlinkMode::None);
    QVERIFY(!label.IsBlinkTimerRunning());
    QVERIFY(Ink(label.grab().toImage(), white).isValid());

    label.SetBackgroundBlink(true);
    QCOMPARE(label.Blink(), CLinkLabel::BlinkMode::Background);
    QVERIFY(label.IsBlinkTimerRunning());
    const QImage phase0 = label.grab().toImage();
    QTRY_VERIFY_WITH_TIMEOUT(label.BlinkPhase(), 3000);
    QCOMPARE(label.grab().toImage(), phase0);
    label.SetBackgroundBlink(false);
    QVERIFY(!label.IsBlinkTimerRunning());
    // Switching background blink off stops the timer but leaves the mode, unlike text blink, which
    // returns to None. IsBlinkTimerRunning, not Blink, tells whether the label is still blinking.
    QCOMPARE(label.Blink(), CLinkLabel::BlinkMode::Background);
  }

  // Without a ground brush a blinking text vanishes into the default ground.
  void blinkOnDefaultGround() {
    CLinkLabel label(QStringLiteral("HHHH"), nullptr);
    label.resize(60, 20);
    // No background colour is set in this test, so the expected ground has to come from the
    // label's own palette.
    const QRgb ground = label.palette().color(QPalette::Window).rgb() & 0xFFFFFFu;
    label.SetTextColor(QColor(0xFF, 0, 0)).SetTextBlink(true);
    // Text drawn in the ground's own colour; antialiasing may round a pixel by one.
    QVERIFY(!Ink(label.grab().toImage(), ground, 1).isValid());
    label.SetTextBlink(false);
    QVERIFY(Ink(label.grab().toImage(), ground, 1).isValid());
  }

  // The shadow is the text again at (+1, +1) or (-1, -1).
  void shadowOffset_data() {
    QTest::addColumn<bool>("downRight");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("down right") << true << QPoint(1, 1);
    QTest::newRow("up left") << false << QPoint(-1, -1);
  }
  void shadowOffset() {
    QFETCH(bool, downRight);
    QFETCH(QPoint, offset);
    const QRgb white = 0xFFFFFF;
    CLinkLabel label(QStringLiteral("Hy"), nullptr);
    label.setAlignment(Qt::AlignCenter);
    label.resize(60, 30);
    label.SetBkColor(QColor(0xFF, 0xFF, 0xFF)).SetTextColor(QColor(0, 0, 0));
    // The box of the text without its shadow, as the reference for the offset.
    const QRect text = Ink(label.grab().toImage(), white);
    QVERIFY(text.isValid());
    // White text on white: only the shadow shows.
    label.SetTextColor(QColor(0xFF, 0xFF, 0xFF))
        .SetShadowColor(QColor(0xFF, 0, 0))
        .SetTextShadow(true, downRight);
    const QImage img = label.grab().toImage();
    // If the text's box began at (20, 8), the shadow's would have to begin at (21, 9) or (19, 7),
    // with the same size.
    QCOMPARE(Ink(img, white), text.translated(offset));
    const QPoint c = Ink(img, white).center();
    bool red = false;
    // The box alone would accept any colour. Antialiased edges are mixed with white, so one pure
    // red pixel in the middle row is enough.
    for (int x = 0; x < img.width(); ++x) red = red || At(img, x, c.y()) == 0xFF0000u;
    QVERIFY(red);
  }

  // Rotated by 90 degrees the text runs upwards from the label's centre.
  void rotation() {
    const QRgb white = 0xFFFFFF;
    CLinkLabel label(QStringLiteral("HHHHHH"), nullptr);
    label.resize(100, 100);
    label.SetBkColor(QColor(0xFF, 0xFF, 0xFF)).SetTextColor(QColor(0, 0, 0)).SetTextAngle(90, true);
    const QRect ink = Ink(label.grab().toImage(), white);
    QVERIFY(ink.isValid());
    // The centre is at (50, 50), so the ink has to stay in the upper half. Six letters in a row
    // are wide when upright, hence a box over twice as high as wide shows the turn. The message
    // prints the box on failure.
    QVERIFY2(ink.bottom() <= 50 && ink.height() > 2 * ink.width(),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())));
    QVERIFY(ink.right() <= 50);  // the glyphs stand on the baseline through the centre
  }

  void frames() {
    CLinkLabel label;
    QPalette pal = label.palette();
    // Three different colours, so that a pixel tells which part of the frame painted it.
    pal.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    pal.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    label.setPalette(pal);
    label.resize(40, 20);
    label.SetBkColor(QColor(0x00, 0x00, 0xFF)).SetBorder(true).SetSunken(true);
    // Border and sunken edge take one pixel each on every side: 40 - 4 = 36 and 20 - 4 = 16.
    QCOMPARE(label.contentsRect(), QRect(2, 2, 36, 16));
    const QImage img = label.grab().toImage();
    QCOMPARE(Hex(At(img, 0, 0)), QStringLiteral("000000"));
    QCOMPARE(Hex(At(img, 39, 19)), QStringLiteral("000000"));
    // Just inside the black border, the sunken edge is dark on the left and light on the right,
    // which makes the label look pressed in.
    QCOMPARE(Hex(At(img, 1, 5)), QStringLiteral("808080"));
    QCOMPARE(Hex(At(img, 38, 5)), QStringLiteral("ffffff"));
    QCOMPARE(Hex(At(img, 2, 2)), QStringLiteral("0000ff"));
    label.SetBorder(false).SetSunken(false);
    QCOMPARE(Hex(At(label.grab().toImage(), 0, 0)), QStringLiteral("0000ff"));
  }

  // A transparent label paints no ground: its parent shows through.
  void transparent() {
    QWidget parent;
    parent.resize(80, 40);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0x00, 0x00));
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    auto* label = new CLinkLabel(QString(), &parent);
    label->setGeometry(10, 10, 40, 20);
    label->SetBkColor(QColor(0x00, 0x00, 0xFF));
    // Grabs the parent, since only there can its colour show through. (20, 20) is (10, 10) inside
    // the label, and the text is empty, so no glyph can cover that pixel.
    QCOMPARE(Hex(At(parent.grab().toImage(), 20, 20)), QStringLiteral("0000ff"));
    label->SetTransparent(true);
    QCOMPARE(Hex(At(parent.grab().toImage(), 20, 20)), QStringLiteral("ff0000"));
  }

  void settersChain() {
    CLinkLabel label;
    label.SetText(QStringLiteral("abc"))
        .SetFontName(QStringLiteral("DejaVu Sans"))
        .SetFontSize(14)
        .SetFontBold(true)
        .SetFontItalic(true)
        .SetFontUnderline(true)
        .SetLinkTarget(QStringLiteral("https://example.org/"));
    QCOMPARE(label.text(), QStringLiteral("abc"));
    // QFont::family() returns the family asked for, not the one matched, so the font needn't be
    // installed.
    QCOMPARE(label.font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(label.font().pointSize(), 14);
    QVERIFY(label.font().bold());
    QVERIFY(label.font().italic());
    QVERIFY(label.font().underline());
    label.SetFontBold(false);
    QCOMPARE(label.font().weight(), QFont::Normal);
    QCOMPARE(label.LinkTarget(), QStringLiteral("https://example.org/"));
  }

  void linkCursor() {
    const QImage hand = LinkCursorImage();
    QCOMPARE(hand.size(), QSize(32, 32));
    QCOMPARE(qAlpha(hand.pixel(5, 0)), 255);  // the finger tip is the hot spot
    // Together with the opaque pixel beside it this fixes the tip's column: an image shifted by
    // one pixel to the right would no longer fit the hot spot (5, 0).
    QCOMPARE(qAlpha(hand.pixel(4, 0)), 0);
    CLinkLabel label;
    QVERIFY(!label.HasLinkCursor());
    QCOMPARE(label.cursor().shape(), Qt::ArrowCursor);
    label.SetLinkCursor(LinkCursor());
    QVERIFY(label.HasLinkCursor());
    QCOMPARE(label.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(label.cursor().hotSpot(), QPoint(5, 0));
  }

  // What a left click opens, with the opener injected.
  void click_data() {
    QTest::addColumn<int>("mode");  // 0 none, 1 web, 2 e-mail
    QTest::addColumn<bool>("notify");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<int>("notifications");
    QTest::newRow("e-mail") << 2 << false << "info@qorva.com"
                            << "" << QStringList{"mailto:info@qorva.com"} << 0;
    // The text isn't checked for being an address; mailto: is simply put in front of it.
    QTest::newRow("e-mail text unchecked") << 2 << false << "not an address"
                                           << "" << QStringList{"mailto:not an address"} << 0;
    QTest::newRow("e-mail ignores the target")
        << 2 << false << "a@b.c"
        << "http://x.example/" << QStringList{"mailto:a@b.c"} << 0;
    QTest::newRow("web opens its text") << 1 << false << "www.qorva.com"
                                        << "" << QStringList{"www.qorva.com"} << 0;
    // A web link prefers its target and falls back on the label's text when the target is empty,
    // as in the row before.
    QTest::newRow("web opens its target")
        << 1 << false << "Qorva"
        << "https://www.qorva.com/tessaly" << QStringList{"https://www.qorva.com/tessaly"} << 0;
    // With notify set, the click only emits the signal; the opener isn't called.
    QTest::newRow("notify web") << 1 << true << "www.qorva.com"
                                << "" << QStringList{} << 1;
    QTest::newRow("notify e-mail") << 2 << true << "info@qorva.com"
                                   << "" << QStringList{} << 1;
    QTest::newRow("no link") << 0 << false << "www.qorva.com"
                             << "" << QStringList{} << 0;
  }
  void click() {
    QFETCH(int, mode);
    QFETCH(bool, notify);
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(QStringList, opened);
    QFETCH(int, notifications);
    // The id given here has to come back as the first argument of the Notify signal.
    CLinkLabel label(text, nullptr, 1039);
    label.resize(120, 16);
    QStringList got;
    label.SetOpener([&got](const QString& address) { got.append(address); });
    if (mode == 1) label.SetLink(true, notify);
    if (mode == 2) label.SetEmailLink(true, notify);
    label.SetLinkTarget(target);
    QSignalSpy notes(&label, &CLinkLabel::Notify);
    // The right button goes first and must do nothing in any mode, so what is counted after the
    // left click comes from that click alone.
    QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(5, 5));
    QVERIFY(got.isEmpty());
    QCOMPARE(notes.size(), 0);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(got, opened);
    QCOMPARE(notes.size(), notifications);
    // notes[0] exists only in the rows that expect a signal.
    if (notifications) {
      QCOMPARE(notes[0][0].toInt(), 1039);
      QCOMPARE(notes[0][1].toInt(), 0x8200);
    }
  }

  void linkOffOpensNothing() {
    CLinkLabel label(QStringLiteral("www.qorva.com"), nullptr);
    QStringList got;
    label.SetOpener([&got](const QString& address) { got.append(address); });
    // Switched on first, so that the test covers turning a link off and not just a label that
    // never had one.
    label.SetLink(true, false).SetLink(false, false);
    QCOMPARE(label.Link(), CLinkLabel::LinkMode::None);
    QTest::mouseClick(&label, Qt::LeftButton);
    QVERIFY(got.isEmpty());
  }
};

// Makes the main function that runs the private slots. The moc file is included below because the
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(LinkLabelTest)
#include "link_label_test.moc"
