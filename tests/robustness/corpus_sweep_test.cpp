// Every file of the corpus (malformed, truncated and crash-inducing files
// included) goes through tessaly-cli in both output modes, in batches, each
// batch under a time limit that grows with its number of files: no signal,
// no hang, one status line per file in order, exit status 0 or 1, and
// output that qpdf accepts. A row that loads gives at least one page (its
// bookmarks follow the rows), a row that does not gives none. The corpus is
// split into shards that CTest runs in parallel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/robustness/pdf_checks.h"
#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

constexpr int kShards = 4;
constexpr size_t kBatch = 25;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSecondsPerFile = 20;
#else
constexpr int kSecondsPerFile = 5;
#endif

const std::string kOk = "成功";
const std::string kFailed = "载入文件失败";

// The corpus's images in name order: every file but its texts.
std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(CorpusDir())) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (name.rfind("README", 0) == 0 || name == "LICENSE" || name == "REFERENCE.tsv") continue;
    files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Row {
  std::string path;
  std::string status;
};

// Status lines as tessaly-cli prints them: path, tab, status.
std::vector<Row> StatusRows(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) {
      rows.push_back({line, ""});
    } else {
      rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
  }
  return rows;
}

struct Tally {
  int files = 0;
  int pages = 0;
  int refused = 0;
  int separateFiles = 0;
};

class CorpusSweep : public ::testing::TestWithParam<int> {
 protected:
  ScratchDir dir;

  CommandResult Cli(const std::vector<std::string>& options, const std::vector<fs::path>& files) {
    std::vector<std::string> args = {(BinDir() / "tessaly-cli").string(), "-y", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    for (const fs::path& f : files) args.push_back(f.string());
    fs::create_directories(dir / "tmp");
    const int limit = 10 + kSecondsPerFile * static_cast<int>(files.size());
    return RunCommand(args, {}, {"TMPDIR=" + (dir / "tmp").string()}, limit);
  }

  // The run ended by itself, gave every row its status in order, and
  // removed its temporary files. Returns the rows.
  std::vector<Row> CheckRun(const CommandResult& r, const std::vector<fs::path>& files,
                            const std::string& mode) {
    EXPECT_EQ(r.signal, 0) << mode << ": killed by signal " << r.signal << "\n" << r.err;
    const std::vector<Row> rows = StatusRows(r.out);
    bool anyFailed = false;
    EXPECT_EQ(rows.size(), files.size()) << mode << ": the batch stopped early\n" << r.err;
    for (size_t i = 0; i < rows.size() && i < files.size(); ++i) {
      EXPECT_EQ(rows[i].path, files[i].string()) << mode;
      EXPECT_TRUE(rows[i].status == kOk || rows[i].status == kFailed)
          << mode << ": " << rows[i].path << " has status \"" << rows[i].status << "\"";
      anyFailed = anyFailed || rows[i].status == kFailed;
    }
    EXPECT_EQ(r.exitCode, anyFailed ? 1 : 0) << mode << "\n" << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << mode << ": temporary files left";
    return rows;
  }
  // The merged PDF of a batch with loaded rows: the bookmarks are the
  // loaded rows, in row order, each with its further frames as "name(k)".
  void CheckMerged(const fs::path& pdf, const std::vector<Row>& rows, Tally& tally) {
    ASSERT_TRUE(QpdfChecks(pdf)) << RunCommand({"/usr/bin/qpdf", "--check", pdf.string()}).out;
    const std::vector<std::string> titles = QpdfOutlineTitles(pdf);
    const int pages = QpdfPages(pdf);
    EXPECT_EQ(pages, static_cast<int>(titles.size()));
    size_t t = 0;
    for (const Row& row : rows) {
      if (row.status != kOk) {
        ++tally.refused;
        continue;
      }
      const std::string name = fs::path(row.path).filename().string();
      ASSERT_LT(t, titles.size()) << row.path << " loaded but gave no page";
      EXPECT_EQ(titles[t], name) << row.path << " loaded but gave no first page";
      ++t;
      while (t < titles.size() && titles[t].rfind(name + "(", 0) == 0) ++t;
    }
    EXPECT_EQ(t, titles.size()) << "pages that belong to no loaded row";
    tally.pages += std::max(0, pages);
  }
};

TEST_P(CorpusSweep, EveryFileGetsAStatusAndTheOutputIsSound) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  std::vector<fs::path> all = CorpusFiles();
  ASSERT_GT(all.size(), 100u) << "the corpus is missing";
  std::vector<fs::path> mine;
  for (size_t i = 0; i < all.size(); ++i) {
    if (static_cast<int>(i % kShards) == GetParam()) mine.push_back(all[i]);
  }
  Tally tally;
  for (size_t start = 0; start < mine.size(); start += kBatch) {
    const std::vector<fs::path> batch(
        mine.begin() + static_cast<long>(start),
        mine.begin() + static_cast<long>(std::min(start + kBatch, mine.size())));
    SCOPED_TRACE("batch from " + batch.front().string());

    // One merged PDF: the bookmarks are the loaded rows, in row order, each
    // with its further frames as "name(k)".
    const fs::path pdf = dir / "all.pdf";
    fs::remove(pdf);
    const std::vector<Row> rows = CheckRun(Cli({"-o", pdf.string()}, batch), batch, "single file");
    if (std::none_of(rows.begin(), rows.end(), [](const Row& r) { return r.status == kOk; })) {
      // No page: no document.
      EXPECT_FALSE(fs::exists(pdf));
      tally.refused += static_cast<int>(rows.size());
    } else {
      CheckMerged(pdf, rows, tally);
    }
    tally.files += static_cast<int>(batch.size());

    // One PDF per image and frame: the same statuses; every output sound.
    const fs::path out = dir / "separate";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::vector<Row> again =
        CheckRun(Cli({"--separate", "-o", out.string()}, batch), batch, "separate files");
    for (size_t i = 0; i < again.size() && i < rows.size(); ++i) {
      EXPECT_EQ(again[i].status, rows[i].status) << rows[i].path;
      if (again[i].status == kOk) {
        EXPECT_TRUE(fs::exists(out / (fs::path(again[i].path).stem().string() + ".pdf")))
            << again[i].path;
      }
    }
    for (const auto& e : fs::directory_iterator(out)) {
      ++tally.separateFiles;
      EXPECT_TRUE(QpdfChecks(e.path())) << e.path();
    }
  }
  std::cout << "shard " << GetParam() << ": " << tally.files << " files, " << tally.pages
            << " pages, " << tally.refused << " refused (\"" << kFailed << "\"), "
            << tally.separateFiles << " separate files, no crash\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusSweep, ::testing::Range(0, kShards));

}  // namespace
}  // namespace tessaly::test
