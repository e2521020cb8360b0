// PDF files written by PdfOutput, read back with qpdf and poppler: the
// document, its pages and their sizes, outlines, a bad JPEG on the way.
#include <gtest/gtest.h>

#include "tests/engine/pdf_output_fixture.h"

namespace tessaly {
namespace {

using namespace pdf_output_test;

// Covers a whole document with a fixed page size, margins and one picture of each colour type. The
// output lives in an inner block, so it is destroyed before the file is read back.
TEST_F(PdfOutputTest, SingleFileDocument) {
  const fs::path pdf = dir_ / "out.pdf";
  ConversionSettings s;
  s.marginTopMm = s.marginBottomMm = s.marginLeftMm = s.marginRightMm = 10;
  s.title = "中文标题";
  s.author = "Ünïcödé ©";
  s.creator = "Tessaly";
  const PageSize a4{595.0006299212598, 842.0003149606298};
  // The titles cover plain ASCII, text that needs Unicode, and parentheses, which delimit strings
  // in PDF syntax and must come back intact.
  const std::vector<std::string> titles = {"rgb.jpg", "第二页.jpg", "cmyk.tif(1)"};
  {
    OutputOptions options;
    // A fixed date lets the CreationDate checks below compare the full value.
    options.fixedCreationDate = "D:20090305090700Z";
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt, options);
    AddPages(out, s, a4, {rgb_, grey_, cmyk_}, titles);
    EXPECT_EQ(out.pageCount(), 3);
    out.SetInfo(s);
    out.Commit();
  }
  // This count has to come before DrawnImages, which adds view.qdf to the same folder.
  EXPECT_EQ(FilesIn(dir_.path()), 4u);  // three JPEGs and the PDF: no temporary left
  EXPECT_EQ(Header(pdf), "%PDF-1.3");
  ExpectCleanCheck(pdf);

  const std::string json = Qpdf({"--json=2", pdf.string()});
  EXPECT_NE(json.find("\"pdfversion\": \"1.3\""), std::string::npos);
  EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
  // Information entries: all present, empty ones as empty strings, no ModDate,
  // and texts that poppler decodes (PDFDocEncoding or UTF-16).
  EXPECT_NE(json.find("\"/Title\": \"u:中文标题\""), std::string::npos);
  // qpdf's JSON marks a text string with "u:", so an entry that is present but empty reads "u:"
  // and differs from one that is absent.
  EXPECT_NE(json.find("\"/Creator\": \"u:Tessaly\""), std::string::npos);
  // Only the presence of the entry is checked here; its accented text is compared through pdfinfo
  // below.
  EXPECT_NE(json.find("\"/Author\": \""), std::string::npos);
  EXPECT_NE(json.find("\"/Subject\": \"u:\""), std::string::npos);
  EXPECT_NE(json.find("\"/Keywords\": \"u:\""), std::string::npos);
  EXPECT_NE(json.find("\"/Producer\": \"u:Qorva\""), std::string::npos);
  EXPECT_NE(json.find("\"/CreationDate\": \"u:D:20090305090700Z\""), std::string::npos);
  EXPECT_EQ(json.find("/ModDate"), std::string::npos);
  EXPECT_EQ(json.find("PoDoFo"), std::string::npos);
  const std::string info =
      test::RunCommand({test::Tool("pdfinfo"), "-enc", "UTF-8", pdf.string()}).out;
  EXPECT_NE(info.find("Title:           中文标题\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Ünïcödé ©\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Qorva\n"), std::string::npos) << info;
  EXPECT_NE(info.find("CreationDate:    Thu Mar  5 09:07:00 2009 UTC"), std::string::npos) << info;

  // Flat "Fit" bookmarks in page order.
  const std::string outlines = Qpdf({"--json=2", "--json-key=outlines", pdf.string()});
  EXPECT_EQ(AllMatches(outlines, R"re("title": "([^"]*)")re"), titles);
  EXPECT_EQ(AllMatches(outlines, R"re("destpageposfrom1": (\d+))re"),
            (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(AllMatches(outlines, R"re("(/Fit)")re").size(), 3u);
  // Three empty kids lists and no filled one mean that all three bookmarks are at the top level.
  EXPECT_EQ(AllMatches(outlines, R"re("kids": (\[\]))re").size(), 3u);
  EXPECT_EQ(AllMatches(outlines, R"re("kids": \[\s*(\{))re").size(), 0u);

  // The JPEGs, unchanged, as DCTDecode images in the right colour spaces.
  const std::vector<ImageRow> images = ListImages(pdf);
  ASSERT_EQ(images.size(), 3u);
  const std::vector<std::string> jpegs = {rgb_, grey_, cmyk_};
  const std::vector<std::string> colours = {"rgb", "gray", "cmyk"};
  const std::vector<std::pair<int, int>> sizes = {{800, 600}, {40, 30}, {30, 50}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(images[i].page, static_cast<int>(i) + 1);
    EXPECT_EQ(images[i].enc, "jpeg");
    EXPECT_EQ(images[i].color, colours[i]);
    EXPECT_EQ(images[i].width, sizes[i].first);
    EXPECT_EQ(images[i].height, sizes[i].second);
    const std::string raw = Qpdf(
        {"--show-object=" + std::to_string(images[i].object), "--raw-stream-data", pdf.string()});
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole JPEGs into the log,
    // as EXPECT_EQ would.
    EXPECT_TRUE(raw == test::ReadFile(jpegs[i])) << jpegs[i] << " was not embedded unchanged";
  }
  // Each "1, 0" pair reverses the range of one component, and the four pairs stand for C, M, Y and
  // K. Exactly one match also shows that the RGB and grey pictures have no such array.
  EXPECT_EQ(
      AllMatches(json, R"re("/Decode": \[\s*(1,\s*0,\s*1,\s*0,\s*1,\s*0,\s*1,\s*0)\s*\])re").size(),
      1u)
      << "the CMYK image needs an inverting Decode array";

  // Media boxes and the drawn placement (fit to A4 within 10 mm margins).
  const test::CommandResult boxes =
      test::RunCommand({test::Tool("pdfinfo"), "-box", "-f", "1", "-l", "3", pdf.string()});
  EXPECT_EQ(AllMatches(boxes.out, R"(MediaBox:\s+(\S+\s+\S+\s+\S+\s+\S+))"),
            std::vector<std::string>(3, "0.00     0.00   595.00   842.00"));
  const auto drawn = DrawnImages(pdf, dir_.path());
  ASSERT_EQ(drawn.size(), 3u);
  // The width decides the scale: 595.0006 less two margins of 28.3465 leaves 538.3077, and
  // 538.3077 / 800 = 0.67288. The height alone would allow 785.3074 / 600 = 1.309.
  const Placement first = PlaceImage(s, true, 800, 600, a4.width, a4.height);
  EXPECT_NEAR(drawn[0][0], 800 * first.scale, 1e-6);
  EXPECT_NEAR(drawn[0][1], 600 * first.scale, 1e-6);
  // The picture fills the width between the margins, so x is the left margin: 10 mm / 25.4 * 72 =
  // 28.3465.
  EXPECT_NEAR(drawn[0][2], 28.346456692913385, 1e-6);
  // The picture is centred vertically: it is 600 * 0.67288 = 403.73 high, and (842.0003 -
  // 403.7308) / 2 = 219.1348.
  EXPECT_NEAR(drawn[0][3], 219.1347637795275, 1e-6);
}

// Without a fixed size one pixel becomes one page unit. The resolution therefore changes the
// margin in units, not the size at which the picture is drawn.
TEST_F(PdfOutputTest, PagesSizedFromTheirPictures) {
  const fs::path pdf = dir_ / "sized.pdf";
  ConversionSettings s;
  s.marginLeftMm = 10;
  s.dpi = 144;
  {
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
    AddPages(out, s, std::nullopt, {grey_, rgb_}, {"a", "b"});
    out.SetInfo(s);
    out.Commit();
  }
  ExpectCleanCheck(pdf);
  const std::string json = Qpdf({"--json=2", pdf.string()});
  // 10 mm at 144 dpi is 10 / 25.4 * 144 = 56.693 units, twice what it would be at 72 dpi.
  const double margin = MmToPageUnits(10, 144);
  // 40 x 30 picture + 10 mm at 144 dpi on the left: [0 0 96.69... 30]
  const std::vector<std::string> boxes =
      AllMatches(json, R"re("/MediaBox": \[\s*0,\s*0,\s*([0-9.]+),\s*([0-9.]+))re");
  // Two results for two pages: each is a page's width, the expression's first group.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(std::stod(boxes[0]), 40 + margin, 1e-6);
  EXPECT_NEAR(std::stod(boxes[1]), 800 + margin, 1e-6);
  const auto drawn = DrawnImages(pdf, dir_.path());
  ASSERT_EQ(drawn.size(), 2u);
  // Width and height are compared exactly because the picture is drawn at its pixel size, with no
  // scale to round.
  EXPECT_EQ(drawn[0][0], 40);
  EXPECT_EQ(drawn[0][1], 30);
  EXPECT_NEAR(drawn[0][2], margin, 1e-9);
  // Only the left margin was set, so nothing lifts the picture from the bottom edge.
  EXPECT_EQ(drawn[0][3], 0);
}

// Pages over 14 400 units a side: a /UserUnit keeps the media box within
// what readers take and the printed size as it was; what is drawn is scaled
// with it, and the version rises to 1.6 through the catalogue.
TEST_F(PdfOutputTest, LargePagesAreWrittenWithAUserUnit) {
  const std::string wide = (dir_ / "wide.jpg").string();
  test::WriteTestJpeg(wide, 20000, 300, 1);  // a scrolling screenshot
  struct Case {
    std::string name;
    std::optional<EncryptionOptions> encryption;
    std::string header;
  };
  // Encryption alone decides the header here. The user unit must not change it in either case,
  // since its version is written in the catalogue.
  const std::vector<Case> cases = {{"plain", std::nullopt, "%PDF-1.3"},
                                   {"rc4-128", EncryptionOptions{"u", "o", true, 4}, "%PDF-1.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = dir_ / (c.name + ".pdf");
    const ConversionSettings s;
    // A footer at the right edge of the band, 5 units in from the page's.
    const std::vector<StampPlacement> footer = {{StampKind::Footer, "edge", 10, 5, Align::Right}};
    {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, c.encryption);
      // The loop makes the calls of AddPages itself because that helper has no way to pass a
      // footer.
      for (const std::string& jpeg : {wide, rgb_}) {
        const auto image = out.EmbedJpeg(jpeg);
        const double w = PdfOutput::ImageWidth(*image), h = PdfOutput::ImageHeight(*image);
        const PageSize page = PageSizeFromImage(s, w, h);
        out.AddPage(*image, page, PlaceImage(s, false, w, h, page.width, page.height), footer);
        out.AddBookmark(jpeg);
      }
      out.SetInfo(s);
      out.Commit();
    }
    // qpdf gets the user password here, and the poppler tools below get the same one through -upw.
    const std::string password = c.encryption ? "u" : "";
    ExpectCleanCheck(pdf, password);
    EXPECT_EQ(Header(pdf), c.header);
    // The stamps are drawn in page units, as on any page: the footer ends
    // 5 units from the right edge of the 20 000-unit page, which poppler
    // (leaving UserUnit aside) sees in media-box units.
    {
      std::vector<std::string> argv = {test::Tool("pdftotext"), "-bbox", "-f", "1", "-l", "1"};
      if (c.encryption) argv.insert(argv.end(), {"-upw", "u"});
      argv.insert(argv.end(), {pdf.string(), "-"});
      const test::CommandResult text = test::RunCommand(argv);
      const std::vector<std::string> ends =
          AllMatches(text.out, R"re(xMax="([0-9.]+)" yMax="[0-9.]+">edge<)re");
      ASSERT_EQ(ends.size(), 1u) << text.out << text.err;
      // The footer should end at 20000 - 5 = 19995 page units, which is 19995 / 1.389 = 14395.25
      // in media-box units. The tolerance of one unit leaves room for the text's measured width.
      EXPECT_NEAR(std::stod(ends[0]), (20000 - 5) / 1.389, 1.0);
    }
    const std::string json = Qpdf({"--json=2", pdf.string()}, password);
    const std::vector<std::string> units = AllMatches(json, R"re("/UserUnit": ([0-9.]+))re");
    ASSERT_EQ(units.size(), 1u) << "only the wide page has one";
    // 20000 / 14400 is 1.3889, and the factor must be rounded up: 20000 / 1.389 = 14398.85 fits,
    // while 1.388 would give 14409.2, over the limit.
    EXPECT_EQ(std::stod(units[0]), 1.389);
    // The catalogue's version overrides the header when it is later, so both cases count as 1.6
    // although their headers say 1.3 and 1.5.
    EXPECT_EQ(AllMatches(json, R"re("/Version": "/(1\.6)")re").size(), 1u);
    const std::vector<std::string> boxes =
        AllMatches(json, R"re("/MediaBox": \[\s*0,\s*0,\s*([0-9.]+),\s*[0-9.]+)re");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LE(std::stod(boxes[0]), 14400);
    // Media box times user unit has to give back the 20000 units asked for, or the printed size
    // would change.
    EXPECT_NEAR(std::stod(boxes[0]) * 1.389, 20000, 1e-3);
    // The second page is within the limit and keeps its size unscaled.
    EXPECT_NEAR(std::stod(boxes[1]), 800, 1e-9);
    // poppler (which leaves UserUnit aside) renders it as a page of the media box.
    const fs::path png = dir_ / ("page-" + c.name);
    // At 7.2 dpi a unit is a tenth of a pixel, so the page comes out about 1440 pixels wide and
    // the rendering stays small.
    std::vector<std::string> argv = {
        test::Tool("pdftoppm"), "-r", "7.2", "-f", "1", "-l", "1", "-png", "-singlefile"};
    if (c.encryption) argv.insert(argv.end(), {"-upw", "u"});
    argv.insert(argv.end(), {pdf.string(), png.string()});
    const test::CommandResult r = test::RunCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Poppler can complain on stderr and still exit with 0, so the text is checked as well as the
    // code.
    EXPECT_EQ(r.err, "");
    // The picture fills the page: scaled by 1 / UserUnit, then drawn at its size.
    const auto drawn = DrawnImages(pdf, dir_.path(), password);
    ASSERT_EQ(drawn.size(), 2u);
    // The picture's own matrix still has the full 20000 by 300. The reduction is in a separate
    // matrix before it, which DrawnImages does not list.
    EXPECT_EQ(drawn[0], (std::vector<double>{20000, 300, 0, 0}));
    // This reads the view.qdf that DrawnImages has just written for this case, so it must stay
    // after that call and before the next one.
    const std::string qdf = test::ReadFile(dir_ / "view.qdf");
    const std::vector<std::string> scale =
        AllMatches(qdf, R"re(([0-9.]+) 0\.0+ 0\.0+ \1 0\.0+ 0\.0+ cm)re");
    ASSERT_EQ(scale.size(), 1u);
    EXPECT_NEAR(std::stod(scale[0]), 1 / 1.389, 1e-12);
  }
}

// A page no reader can show is refused before anything of it is written.
TEST_F(PdfOutputTest, PagesTooLargeForReadersAreRefused) {
  const fs::path pdf = dir_ / "huge.pdf";
  PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
  const auto image = out.EmbedJpeg(grey_);
  // 1080001 is one unit above the width accepted below, and the height of 0 tests the other end of
  // the range.
  for (const PageSize& page : {PageSize{1080001, 30}, PageSize{40, 0}}) {
    EXPECT_THROW(out.AddPage(*image, page, Placement{}), std::invalid_argument);
  }
  EXPECT_EQ(out.pageCount(), 0);
  // The picture embedded before the two refusals is used again here, so a refused page must leave
  // both it and the document usable.
  out.AddPage(*image, PageSize{1080000, 30}, Placement{});  // the document goes on
  out.SetInfo(ConversionSettings{});
  // The file is read back while out still exists, so Commit itself must finish it, not the
  // destructor.
  out.Commit();
  ExpectCleanCheck(pdf);
}

// No page is added, yet the document must be valid and have an outline root and all its
// information entries.
TEST_F(PdfOutputTest, EmptySingleFileDocument) {
  const fs::path pdf = dir_ / "empty.pdf";
  {
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
    out.SetInfo(ConversionSettings{});
    out.Commit();
  }
  EXPECT_EQ(Header(pdf), "%PDF-1.3");
  ExpectCleanCheck(pdf);
  const std::string json = Qpdf({"--json=2", pdf.string()});
  EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
  EXPECT_NE(json.find("\"/Outlines\""), std::string::npos);
  for (const char* key : {"/Creator", "/Author", "/Title", "/Subject", "/Keywords"}) {
    EXPECT_NE(json.find(std::string("\"") + key + "\": \"u:\""), std::string::npos) << key;
  }
  EXPECT_NE(json.find("\"/Producer\": \"u:Qorva\""), std::string::npos);
  // No fixed date is set here, so only the "D:" with which a PDF date starts can be compared.
  EXPECT_NE(json.find("\"/CreationDate\": \"u:D:"), std::string::npos);
}

// AddPages still calls AddBookmark for its title; for a separate file the call must succeed and
// write nothing.
TEST_F(PdfOutputTest, SeparateFileDocumentHasNoOutlineRoot) {
  const fs::path pdf = dir_ / "one.pdf";
  {
    PdfOutput out(pdf.string(), DocumentKind::SeparateFile, std::nullopt);
    AddPages(out, ConversionSettings{}, std::nullopt, {cmyk_}, {"ignored"});
    out.SetInfo(ConversionSettings{});
    out.Commit();
  }
  ExpectCleanCheck(pdf);
  const std::string json = Qpdf({"--json=2", pdf.string()});
  EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
  // "/UseOutlines" does not match this search, because its slash stands before "Use"; only a real
  // /Outlines entry would be found.
  EXPECT_EQ(json.find("/Outlines"), std::string::npos);
  EXPECT_EQ(ListImages(pdf).size(), 1u);
}

TEST_F(PdfOutputTest, BadJpegIsRefusedAndTheDocumentGoesOn) {
  const fs::path pdf = dir_ / "bad.pdf";
  const fs::path notJpeg = dir_ / "ramp.jpg";
  const fs::path truncated = dir_ / "cut.jpg";
  const fs::path jpegName = dir_ / "copy.jpeg";
  // PNG data under a .jpg name: the contents must decide, not the extension.
  fs::copy_file(test::SamplesDir() / "02-ramp.png", notJpeg);
  // Twenty bytes keep the start of a real JPEG but cannot hold a complete frame header: the start
  // marker takes 2 bytes and the header for three components 19, 21 in all.
  test::WriteFile(truncated, test::ReadFile(rgb_).substr(0, 20));
  fs::copy_file(rgb_, jpegName);
  PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
  // The last entry is the scratch folder itself, a path that exists but is no file to read.
  for (const fs::path& bad : {dir_ / "missing.jpg", notJpeg, truncated, dir_.path()}) {
    try {
      out.EmbedJpeg(bad.string());
      ADD_FAILURE() << bad << " was embedded";
    } catch (const OutputError& e) {
      // The error must name the picture that was refused, not the PDF being written.
      EXPECT_EQ(e.path(), bad.string());
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
  // The same output goes on after four refusals, and this file shows that a .jpeg extension is
  // accepted too.
  AddPages(out, ConversionSettings{}, std::nullopt, {jpegName.string()}, {"copy.jpeg"});
  out.SetInfo(ConversionSettings{});
  out.Commit();
  ExpectCleanCheck(pdf);
  // One picture in the file means that the refused ones left no image behind.
  EXPECT_EQ(ListImages(pdf).size(), 1u);
}

}  // namespace
}  // namespace tessaly
