// PDF files written by PdfOutput, checked with independent readers: qpdf
// (structure, outlines, information, encryption, raw stream bytes) and
// poppler (pdfinfo, pdfimages). The readers and the fixture the tests share.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "engine/pdf/pdf_output.h"
#include "engine/run/page_geometry.h"
#include "tests/engine/jpeg_fixture.h"
#include "tests/engine/mount_fixture.h"
#include "tests/support/test_support.h"

namespace tessaly::pdf_output_test {

namespace fs = std::filesystem;
using test::AllMatches;

// An empty password yields no argument at all, so qpdf then opens the file as a reader without a
// password would.
inline std::vector<std::string> PasswordArgs(const std::string& password) {
  if (password.empty()) return {};
  return {"--password=" + password};
}

// qpdf's output; fails the test when qpdf reports errors or warnings.
inline std::string Qpdf(std::vector<std::string> args, const std::string& password = {}) {
  // The arguments run in the order tool, password, then the caller's. The failure message uses
  // args.back(), so args must not be empty.
  std::vector<std::string> argv = {test::Tool("qpdf")};
  for (const std::string& a : PasswordArgs(password)) argv.push_back(a);
  argv.insert(argv.end(), args.begin(), args.end());
  const test::CommandResult r = test::RunCommand(argv);
  EXPECT_EQ(r.exitCode, 0) << args.back() << "\n" << r.out << r.err;
  return r.out;
}

// Qpdf already fails the test on a nonzero exit code; the sentence looked for here shows in
// addition that the check ran to its end.
inline void ExpectCleanCheck(const fs::path& pdf, const std::string& password = {}) {
  const std::string out = Qpdf({"--check", pdf.string()}, password);
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}

// Eight characters hold "%PDF-" and a version such as "1.3".
inline std::string Header(const fs::path& pdf) { return test::ReadFile(pdf).substr(0, 8); }

// The placement of each drawn image, page by page: w h x y of its "cm".
inline std::vector<std::vector<double>> DrawnImages(const fs::path& pdf, const fs::path& scratch,
                                                    const std::string& password = {}) {
  // The file stays in scratch after the call and the next call overwrites it. Tests may read
  // view.qdf afterwards, but one that counts the files in the same folder has to do so before
  // calling this.
  const fs::path qdf = scratch / "view.qdf";
  // QDF form without encryption or object streams leaves the page contents as plain text, which
  // the expression below can search.
  Qpdf({"--qdf", "--object-streams=disable", "--decrypt", pdf.string(), qdf.string()}, password);
  const std::string text = test::ReadFile(qdf);
  // Only a matrix directly followed by an image's Do matches, and its two middle values must be a
  // bare 0. "800 0 0 600 10 20 cm /Im1 Do" gives {800, 600, 10, 20}; a scaling matrix set earlier
  // on the page is not listed.
  const std::regex re(R"(([-0-9.]+) 0 0 ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) cm\s*/\w+ Do)");
  std::vector<std::vector<double>> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    out.push_back(
        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return out;
}

// One line of pdfimages -list. The object number is what tests pass to qpdf's --show-object to
// fetch the same picture's stream.
struct ImageRow {
  int page;
  int width;
  int height;
  std::string color;
  std::string enc;
  int object;
};

inline std::vector<ImageRow> ListImages(const fs::path& pdf, const std::string& userPassword = {}) {
  std::vector<std::string> argv = {test::Tool("pdfimages"), "-list"};
  if (!userPassword.empty()) argv.insert(argv.end(), {"-upw", userPassword});
  argv.push_back(pdf.string());
  const test::CommandResult r = test::RunCommand(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<ImageRow> rows;
  std::istringstream in(r.out);
  std::string line;
  // The first two lines are the column titles and the dashes below them.
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    ImageRow row{};
    std::string num, type, comp, bpc;
    // The values are split at white space, so the order must follow pdfimages' columns. The second
    // read into type only steps over the interpolation column between enc and object; what follows
    // the object number is ignored.
    f >> row.page >> num >> type >> row.width >> row.height >> row.color >> comp >> bpc >>
        row.enc >> type >> row.object;
    rows.push_back(row);
  }
  return rows;
}

class PdfOutputTest : public ::testing::Test {
 protected:
  // Tests rely on these exact sizes and component counts, and on these three files being the only
  // ones in dir_ at the start when they compare FilesIn with a number.
  void SetUp() override {
    grey_ = (dir_ / "grey.jpg").string();
    rgb_ = (dir_ / "rgb.jpg").string();
    cmyk_ = (dir_ / "cmyk.jpg").string();
    test::WriteTestJpeg(grey_, 40, 30, 1);
    test::WriteTestJpeg(rgb_, 800, 600, 3);
    test::WriteTestJpeg(cmyk_, 30, 50, 4);
  }

  // One page per JPEG, sized and placed as a run would.
  static void AddPages(PdfOutput& out, const ConversionSettings& s,
                       const std::optional<PageSize>& fixed, const std::vector<std::string>& jpegs,
                       const std::vector<std::string>& titles) {
    for (size_t i = 0; i < jpegs.size(); ++i) {
      const auto image = out.EmbedJpeg(jpegs[i]);
      const double w = PdfOutput::ImageWidth(*image);
      const double h = PdfOutput::ImageHeight(*image);
      // A fixed size applies to all the pages, and PlaceImage is then told to fit the picture into
      // it; without one each page takes its size from its own picture.
      const PageSize page = fixed ? *fixed : PageSizeFromImage(s, w, h);
      out.AddPage(*image, page, PlaceImage(s, fixed.has_value(), w, h, page.width, page.height));
      // titles may be shorter than jpegs; the pages beyond its end get no bookmark.
      if (i < titles.size()) out.AddBookmark(titles[i]);
    }
  }

  // Writes a one-page document of `jpeg` to `pdf`; the error, if any.
  static std::optional<OutputError> WriteOnePage(const fs::path& pdf, const std::string& jpeg) {
    // The output is destroyed while the exception unwinds, before the handler runs, so a caller
    // that counts files afterwards sees the folder as a failed run leaves it. An exception of
    // another type passes through and fails the test.
    try {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
      AddPages(out, ConversionSettings{}, std::nullopt, {jpeg}, {"p"});
      out.SetInfo(ConversionSettings{});
      out.Commit();
    } catch (const OutputError& e) {
      return e;
    }
    return std::nullopt;
  }

  // Counts entries of any kind directly in the folder: a subfolder, pipe or link is one, and
  // nothing inside a subfolder is added.
  size_t FilesIn(const fs::path& folder) const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  test::ScratchDir dir_;
  std::string grey_, rgb_, cmyk_;
};

}  // namespace tessaly::pdf_output_test
