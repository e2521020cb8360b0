// Reuse of big blocks by the thread that freed them, and what a decode of
// one picture after another does with them.
#include "imaging/buffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "imaging/decoder.h"
#include "imaging/image.h"
#include "tests/engine/jpeg_fixture.h"
#include "tests/support/test_support.h"

namespace tessaly::imaging {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the shadow memory takes page faults of its own
#else
constexpr bool kSanitized = false;
#endif

class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseIdleBlocks(); }
  void TearDown() override { ReleaseIdleBlocks(); }
};

TEST_F(BufferTest, WhichIdleBlockServesWhichRequest) {
  struct Case {
    const char* name;
    size_t given;
    size_t asked;
    bool reused;
    bool givenStaysIdle;
  };
  const std::vector<Case> cases = {
      {"same size", 8 * kMiB, 8 * kMiB, true, false},
      {"a little smaller", 8 * kMiB, 7 * kMiB + 512 * 1024, true, false},
      // Files a few bytes apart in size, across a 4 KiB page boundary.
      {"a few bytes larger", 8 * kMiB + 4000, 8 * kMiB + 4200, true, false},
      {"far smaller: kept for a larger request", 8 * kMiB, 2 * kMiB, false, true},
      {"larger: the small block is freed", 2 * kMiB, 8 * kMiB, false, false},
      {"below the reuse size", 512 * 1024, 512 * 1024, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseIdleBlocks();
    void* given = TakeBlock(c.given);
    GiveBlock(given);
    EXPECT_EQ(IdleBlockBytes() != 0, c.given >= kReusedBlockMin);
    void* taken = TakeBlock(c.asked);
    if (c.reused || c.givenStaysIdle) {
      EXPECT_EQ(taken == given, c.reused);
    }
    EXPECT_EQ(IdleBlockBytes() != 0, c.givenStaysIdle);
    GiveBlock(taken);
  }
}

// Idle blocks count against a decode's memory limit: a decode that would
// pass the limit with them frees them first; one well within keeps them.
TEST_F(BufferTest, IdleBlocksGiveWayWhenADecodeNearsTheLimit) {
  struct Case {
    const char* name;
    uint64_t held;
    bool idleKept;
  };
  const Case cases[] = {
      {"well within the limit", 4 * kMiB, true},
      {"idle blocks would pass the limit", 40 * kMiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseIdleBlocks();
    void* small = TakeBlock(8 * kMiB);
    void* large = TakeBlock(16 * kMiB);
    GiveBlock(small);
    GiveBlock(large);
    ASSERT_GE(IdleBlockBytes(), 24 * kMiB);
    Limits limits;
    limits.maxMemoryBytes = 48 * kMiB;
    MemoryBudget budget(Format::Png, limits, 0);
    budget.Hold(c.held, "the output");
    EXPECT_EQ(IdleBlockBytes() != 0, c.idleKept);
  }
}

TEST_F(BufferTest, AThreadKeepsABoundedNumberOfTheLargestBlocks) {
  std::vector<void*> blocks;
  for (size_t i = 1; i <= kReusedBlocksPerThread + 3; ++i) blocks.push_back(TakeBlock(i * kMiB));
  for (void* b : blocks) GiveBlock(b);
  size_t expected = 0;
  for (size_t i = 4; i <= kReusedBlocksPerThread + 3; ++i) expected += i * kMiB;
  EXPECT_GE(IdleBlockBytes(), expected);
  EXPECT_LT(IdleBlockBytes(), expected + kReusedBlocksPerThread * 64 * 1024);
}

// A fresh picture-sized block is filled with a page fault per 2 MiB, not
// per 4 KiB page, where the kernel offers huge pages to those who ask; its
// odd-sized tail is mapped up front. Blocks handed between threads and
// freed there are released either way (this runs under the sanitizers).
TEST_F(BufferTest, FreshBigBlocksFillWithFewPageFaults) {
  std::string thp;
  if (FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
    char line[128] = "";
    if (std::fgets(line, sizeof line, f) != nullptr) thp = line;
    std::fclose(f);
  }
  if (thp.find("[never]") != std::string::npos || thp.empty()) {
    GTEST_SKIP() << "no transparent huge pages on this machine";
  }
  auto faults = [] {
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_minflt;
  };
  const struct {
    const char* what;
    size_t bytes;
    long most;  // page faults at most
  } cases[] = {
      // 12 huge pages and 75 small ones, were each faulted apart.
      {"a 24-megapixel frame", 24 * kMiB + 300 * 1024, 99},
      // One huge page: the rows of a 1920x1080 palette PNG, as its check
      // inflates them (507 small pages otherwise).
      {"a 1920x1080 palette picture's rows", 1080 * (1 + 1920), 10},
  };
  for (const auto& c : cases) {
    const size_t bytes = c.bytes;
    const long before = faults();
    auto* block = static_cast<uint8_t*>(TakeBlock(bytes));
    std::memset(block, 0x3C, bytes);
    const long taken = faults() - before;
    if (!kSanitized) {
      EXPECT_LE(taken, c.most) << c.what << ": faults for " << bytes << " bytes";
    }
    EXPECT_EQ(block[bytes - 1], 0x3C) << c.what;
    GiveBlock(block);
    ReleaseIdleBlocks();
  }
  // A block too small for a huge page (a writer's file buffer) is not
  // mapped up front: only the pages written count.
  {
    const long before = faults();
    auto* buffer = static_cast<uint8_t*>(TakeBlock(kMiB));
    std::memset(buffer, 0x3C, 4096);
    const long taken = faults() - before;
    if (!kSanitized) {
      EXPECT_LE(taken, 8) << "faults for 4 KiB written of 1 MiB";
    }
    GiveBlock(buffer);
    ReleaseIdleBlocks();
  }
  const size_t bytes = 24 * kMiB + 300 * 1024;
  auto* block = static_cast<uint8_t*>(TakeBlock(bytes));
  std::memset(block, 0x3C, bytes);
  EXPECT_EQ(block[bytes - 1], 0x3C);
  std::thread([block] { GiveBlock(block); }).join();  // kept there, freed as it ends
  void* again = TakeBlock(bytes);
  std::memset(again, 1, bytes);
  GiveBlock(again);
}

TEST_F(BufferTest, BlocksStayWithTheThreadThatFreedThem) {
  void* here = TakeBlock(4 * kMiB);
  GiveBlock(here);
  std::thread([] {
    EXPECT_EQ(IdleBlockBytes(), 0u);
    void* there = TakeBlock(4 * kMiB);
    GiveBlock(there);
    EXPECT_NE(IdleBlockBytes(), 0u);
  }).join();
  EXPECT_EQ(TakeBlock(4 * kMiB), here);
  GiveBlock(here);
}

TEST_F(BufferTest, ResizeLeavesBytesAloneUnlessAValueIsGiven) {
  const uint8_t* data = nullptr;
  {
    ByteBuffer a(3 * kMiB, 0x5A);
    data = a.data();
  }
  ByteBuffer b;
  b.resize(3 * kMiB);  // the same block, as it was left
  ASSERT_EQ(b.data(), data);
  EXPECT_EQ(b[12345], 0x5A);
  b.clear();
  b.resize(3 * kMiB, 0);
  EXPECT_EQ(b[12345], 0);
  EXPECT_TRUE(b == std::vector<uint8_t>(3 * kMiB, 0));
}

// One picture after another on one thread: the second decode writes into
// the block the first frame had, and decodes the same.
TEST_F(BufferTest, SuccessiveDecodesReuseTheFrame) {
  test::ScratchDir dir;
  const std::string first = (dir.path() / "a.jpg").string();
  const std::string second = (dir.path() / "b.jpg").string();
  test::WriteTestJpeg(first, 1200, 900, 3, /*noise=*/true, 90);
  test::WriteTestJpeg(second, 1200, 900, 3, /*noise=*/true, 90);
  const uint8_t* block = nullptr;
  std::vector<uint8_t> pixels;
  {
    Image image;
    ASSERT_TRUE(image.Load(first));
    block = image.frame().pixels.data();
    pixels.assign(image.frame().pixels.begin(), image.frame().pixels.end());
  }
  {
    Image image;
    ASSERT_TRUE(image.Load(second));
    EXPECT_EQ(image.frame().pixels.data(), block);
  }
  Image again;
  ASSERT_TRUE(again.Load(first));
  EXPECT_TRUE(again.frame().pixels == pixels);
}

}  // namespace
}  // namespace tessaly::imaging
