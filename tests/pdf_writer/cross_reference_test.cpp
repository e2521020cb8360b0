// The cross-reference section as the writer lays it out: subsections for
// runs of listed objects, entry 0 heading the list of free objects.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/pdf/streaming_document_internal.h"

namespace tessaly::internal {
namespace {

XrefTable TableOf(const std::vector<XrefEntry>& entries) {
  XrefTable t;
  for (size_t n = entries.size(); n-- > 0;) t.Set(n, entries[n]);
  return t;
}

// The writer may call its sink more than once; appending the pieces in call order gives the whole
// section.
std::string Section(const std::vector<XrefEntry>& entries) {
  std::string out;
  WriteCrossReference(TableOf(entries),
                      [&out](const char* data, size_t size) { out.append(data, size); });
  return out;
}

TEST(CrossReferenceTest, SubsectionsAndFreeList) {
  struct Case {
    const char* name;
    std::vector<XrefEntry> entries;
    std::string expected;
  };
  // A 0 stands for an unlisted object and splits the runs, though entry 0 is still written as the
  // head of the free list when object 1 follows it. FreeEntry carries only a generation; the
  // writer works out the links. In the second case entry 0 points to 2, 2 points to 4, and 4
  // closes the chain with 0.
  const std::vector<Case> cases = {
      {"every object in use",
       {0, InUseEntry(15, 0), InUseEntry(9876543210, 0), InUseEntry(120, 2)},
       "xref\n0 4\n"
       "0000000000 65535 f \n0000000015 00000 n \n9876543210 00000 n \n0000000120 00002 n \n"},
      {"free objects chained from entry 0",
       {0, InUseEntry(15, 0), FreeEntry(1), InUseEntry(40, 0), FreeEntry(0)},
       "xref\n0 5\n"
       "0000000002 65535 f \n0000000015 00000 n \n0000000004 00001 f \n0000000040 00000 n \n"
       "0000000000 00000 f \n"},
      {"unlisted objects split the table",
       {0, InUseEntry(15, 0), InUseEntry(30, 0), 0, 0, InUseEntry(50, 0), FreeEntry(3)},
       "xref\n0 3\n"
       "0000000006 65535 f \n0000000015 00000 n \n0000000030 00000 n \n"
       "5 2\n0000000050 00000 n \n0000000000 00003 f \n"},
      {"nothing before object 3", {0, 0, 0, InUseEntry(15, 0)}, "xref\n3 1\n0000000015 00000 n \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Section(c.entries), c.expected) << c.name;
  }
}

// The table grows by blocks as objects are numbered, in any order; the
// objects between stay unlisted.
TEST(CrossReferenceTest, TableGrowsAcrossBlocksWithGaps) {
  XrefTable t;
  t.Set(9000, InUseEntry(900, 0));
  t.Set(1, InUseEntry(10, 0));
  t.Set(4096, FreeEntry(2));
  EXPECT_EQ(t.size(), 9001u);
  EXPECT_EQ(t[5000], 0u);
  EXPECT_EQ(t[4095], 0u);
  std::string out;
  WriteCrossReference(t, [&out](const char* data, size_t size) { out.append(data, size); });
  EXPECT_EQ(out,
            "xref\n0 2\n0000004096 65535 f \n0000000010 00000 n \n"
            "4096 1\n0000000000 00002 f \n9000 1\n0000000900 00000 n \n");
}

// A block holds 4-byte entries until one needs more (a free object, another
// generation, an offset of 4 GiB or more); whatever the order they come in,
// every entry reads back as it was set, before and after that.
TEST(CrossReferenceTest, EntriesReadBackAsSetAcrossTheNarrowAndWideForms) {
  const XrefEntry narrow[] = {InUseEntry(0, 0), InUseEntry(0xFFFFFFFEull, 0), InUseEntry(17, 0)};
  const XrefEntry wider[] = {InUseEntry(0xFFFFFFFFull, 0), InUseEntry(uint64_t{1} << 46, 0),
                             InUseEntry(5, 1), FreeEntry(0), FreeEntry(65535)};
  for (const XrefEntry widening : wider) {
    XrefTable t;
    t.Set(4096 + 3, narrow[0]);
    t.Set(4096 + 4095, narrow[1]);
    t.Set(4096 + 9, widening);
    t.Set(4096 + 10, narrow[2]);
    t.Set(4096 + 4095, 0);  // listed, then not
    t.Set(2, narrow[1]);    // another block stays narrow
    EXPECT_EQ(t.size(), 8192u);
    EXPECT_EQ(t[4096 + 3], narrow[0]);
    EXPECT_EQ(t[4096 + 9], widening);
    EXPECT_EQ(t[4096 + 10], narrow[2]);
    EXPECT_EQ(t[4096 + 4095], 0u);
    EXPECT_EQ(t[4096 + 4], 0u);
    EXPECT_EQ(t[2], narrow[1]);
    EXPECT_EQ(t[4096], 0u);
  }
}

// A block of a new document's small objects holds 2-byte entries while
// they lie within 64 KiB after the first one set in it; an entry before
// that or beyond, or one that needs more (see above), and the block holds
// them all in a wider form. Every entry reads back as it was set.
TEST(CrossReferenceTest, EntriesReadBackAsSetAcrossTheShortForm) {
  const std::pair<const char*, XrefEntry> leaving[] = {
      {"an offset before the first", InUseEntry(999, 0)},
      {"64 KiB after the first", InUseEntry(1000 + 65535, 0)},
      {"beyond 4 GiB", InUseEntry(uint64_t{1} << 40, 0)},
      {"a free entry", FreeEntry(3)},
      {"another generation", InUseEntry(1500, 2)},
  };
  for (const auto& [name, entry] : leaving) {
    XrefTable t;
    std::vector<XrefEntry> want(300, 0);
    auto set = [&](size_t n, XrefEntry e) {
      t.Set(n, e);
      want[n] = e;
    };
    set(130, InUseEntry(1000, 0));          // the first set of its block
    set(129, InUseEntry(1000 + 65534, 0));  // numbered before it, the last offset that fits
    set(200, InUseEntry(1200, 0));
    set(140, InUseEntry(1300, 0));
    set(140, 0);                // listed, then not
    set(20, InUseEntry(5, 0));  // another block stays short
    ASSERT_EQ(t.size(), 201u);
    for (size_t n = 0; n < t.size(); ++n) ASSERT_EQ(t[n], want[n]) << "short, " << n;
    set(150, entry);
    set(151, InUseEntry(1001, 0));
    set(299, InUseEntry(70000, 0));
    EXPECT_EQ(t.size(), 300u);
    for (size_t n = 0; n < want.size(); ++n) EXPECT_EQ(t[n], want[n]) << name << ", " << n;
  }
}

TEST(CrossReferenceTest, LongTablesArriveInPiecesThatAddUp) {
  // The one value-initialised element is entry 0; the objects proper start at 1.
  std::vector<XrefEntry> entries(1);
  for (uint64_t n = 1; n <= 20000; ++n) entries.push_back(InUseEntry(n * 100, 0));
  std::string whole;
  int pieces = 0;
  WriteCrossReference(TableOf(entries), [&](const char* data, size_t size) {
    whole.append(data, size);
    ++pieces;
  });
  EXPECT_GT(pieces, 1);
  // An entry takes 20 bytes, so a piece lost or sent twice would change this sum.
  EXPECT_EQ(whole.size(), std::string("xref\n0 20001\n").size() + 20001 * 20);
  // Object 20000 lies at offset 20000 * 100 = 2000000, padded to ten digits.
  EXPECT_EQ(whole.substr(whole.size() - 20), "0002000000 00000 n \n");
}

}  // namespace
}  // namespace tessaly::internal
