// Pages drawn with netpbm's pbmtext for the text recognition tests, the ink
// of their first word, and the fixture that runs tessaly-cli on them and
// reads the PDF back with poppler and qpdf.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/pdf_readers.h"
#include "tests/support/test_support.h"

namespace tessaly::ocr_test {

namespace fs = std::filesystem;
using test::BinDir;
using test::CommandResult;
using test::ReadFile;
using test::RunCommand;
using test::ScratchDir;

inline constexpr char kText[] =
    "The quick brown fox jumps over\n"
    "the lazy dog near the old bank\n"
    "Pack my box with five dozen jugs\n"
    "of liquid and seven large cakes\n";

inline std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A grey picture: netpbm's PGM (P5) read back.
struct Grey {
  int width = 0;
  int height = 0;
  int maxval = 255;
  std::string pixels;
  bool Dark(int x, int y) const {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    return 2 * static_cast<unsigned char>(pixels[at]) < maxval;
  }
};

inline Grey ReadPgm(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  std::istringstream in(bytes);
  std::string magic;
  Grey g;
  in >> magic >> g.width >> g.height >> g.maxval;
  in.get();
  g.pixels = bytes.substr(static_cast<size_t>(in.tellg()));
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(g.pixels.size(), static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
  return g;
}

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The ink of the first word of the first line: the first line's rows, and
// the columns up to the first gap wider than `gap` pixels.
inline Box FirstWordInk(const Grey& g, int gap) {
  auto rowDark = [&](int y) {
    for (int x = 0; x < g.width; ++x) {
      if (g.Dark(x, y)) return true;
    }
    return false;
  };
  int top = 0;
  while (top < g.height && !rowDark(top)) ++top;
  int bottom = top;
  while (bottom < g.height && rowDark(bottom)) ++bottom;
  auto columnDark = [&](int x) {
    for (int y = top; y < bottom; ++y) {
      if (g.Dark(x, y)) return true;
    }
    return false;
  };
  int left = 0;
  while (left < g.width && !columnDark(left)) ++left;
  int right = left;
  int light = 0;
  for (int x = left; x < g.width && light <= gap; ++x) {
    if (columnDark(x)) {
      right = x + 1;
      light = 0;
    } else {
      ++light;
    }
  }
  return Box{static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
             static_cast<double>(bottom)};
}

class OcrRun : public ::testing::Test {
 protected:
  // Draws `text` with pbmtext's built-in font, four times enlarged and
  // smoothed (about 300 dpi for the picture's letters), into `name`.png
  // and `name`.pgm.
  fs::path Page(const std::string& name, const std::string& text) {
    const fs::path pgm = dir_ / (name + ".pgm");
    const fs::path png = dir_ / (name + ".png");
    const std::string script =
        "pbmtext -builtin bdf -lspace 12 | pnmpad -white -left 20 -right 20 -top 20 "
        "-bottom 20 | pnmdepth 255 | pamscale 4 -filter sinc | pamtopnm > '" +
        pgm.string() + "' && pnmtopng < '" + pgm.string() + "' > '" + png.string() + "'";
    CommandResult r = RunCommand({"/bin/sh", "-c", script}, text);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return png;
  }
  CommandResult Cli(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) {
    std::vector<std::string> command = {(BinDir() / "tessaly-cli").string()};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> e = env;
    e.push_back("TMPDIR=" + dir_.path().string());
    return RunCommand(command, {}, e);
  }
  // The word boxes pdftotext -bbox gives: text and xMin yMin xMax yMax.
  struct Word {
    std::string text;
    Box box;
  };
  std::vector<Word> BoxedWords(const fs::path& pdf) {
    CommandResult r = RunCommand({"/usr/bin/pdftotext", "-bbox", pdf.string(), "-"});
    std::vector<Word> words;
    std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word);
         it != std::sregex_iterator(); ++it) {
      words.push_back(Word{(*it)[5], Box{std::stod((*it)[1]), std::stod((*it)[2]),
                                         std::stod((*it)[3]), std::stod((*it)[4])}});
    }
    return words;
  }
  // The bytes of every picture of the PDF, as pdfimages writes them.
  std::vector<std::string> Pictures(const fs::path& pdf, const std::string& tag) {
    const fs::path folder = dir_ / ("pictures-" + tag);
    fs::create_directories(folder);
    CommandResult r =
        RunCommand({"/usr/bin/pdfimages", "-all", pdf.string(), (folder / "p").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const fs::path& f : files) out.push_back(ReadFile(f));
    return out;
  }
  // The document's objects uncompressed and decrypted (qpdf --qdf).
  std::string Uncompressed(const fs::path& pdf, const std::string& password = {}) {
    const fs::path qdf = dir_ / (pdf.stem().string() + ".qdf");
    std::vector<std::string> argv = {"/usr/bin/qpdf", "--qdf", "--object-streams=disable"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back(pdf.string());
    argv.push_back(qdf.string());
    CommandResult r = RunCommand(argv);
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    return ReadFile(qdf);
  }

  ScratchDir dir_;
};
// How many of `drawn` appear in `read` in the order drawn.
inline size_t FoundInOrder(const std::vector<std::string>& drawn,
                           const std::vector<std::string>& read) {
  size_t found = 0;
  size_t from = 0;
  for (const std::string& w : drawn) {
    auto at = std::find(read.begin() + static_cast<std::ptrdiff_t>(from), read.end(), w);
    if (at == read.end()) continue;
    ++found;
    from = static_cast<size_t>(at - read.begin()) + 1;
  }
  return found;
}

}  // namespace tessaly::ocr_test
