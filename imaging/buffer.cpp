#include "imaging/buffer.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define TESSALY_HAVE_MEMCHECK 1
#else
#define TESSALY_HAVE_MEMCHECK 0
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace tessaly::imaging {

namespace {

struct IdleBlock {
  void* block;
  size_t size;  // usable bytes
};

// The idle blocks of one thread: plain data, so that buffers freed late in
// the thread's (or the process's) end still find it valid.
struct ThreadBlocks {
  IdleBlock idle[kReusedBlocksPerThread];
  size_t count;
  bool ended;  // the thread is ending: blocks given back are freed
};
thread_local ThreadBlocks t_blocks{};

size_t Most(size_t bytes) { return bytes + bytes / 8 + (size_t{64} << 10); }

void Remove(size_t i) noexcept { t_blocks.idle[i] = t_blocks.idle[--t_blocks.count]; }

void Free(void* block) noexcept;

void ReleaseAll() noexcept {
  for (size_t i = 0; i < t_blocks.count; ++i) Free(t_blocks.idle[i].block);
  t_blocks.count = 0;
}

// Frees the thread's idle blocks when it ends.
struct Reaper {
  ~Reaper() {
    ReleaseAll();
    t_blocks.ended = true;
  }
};
thread_local Reaper t_reaper;

// The byte every block handed out is filled with, or -1 (the usual case).
std::atomic<int> g_poison{-1};

// Fresh blocks that hold a whole 2 MiB page once rounded up to 64 KiB are
// mapped on their own, starting on a 2 MiB boundary, and offered 2 MiB
// pages: the rows of one 1920x1080 palette picture (2 MiB less 22 KiB, the
// PNG check's buffer) then cost one page fault instead of 507 (45 us
// instead of 730 us here, a frame's whole check taking 300 us). A smaller
// block (a writer's 1 MiB file buffer, filled only as far as its file
// goes) comes from malloc, its pages faulted in only as they are written.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugePagesMin = kHugePage - (size_t{64} << 10) + 1;

// The blocks mapped here (every one starts on a 2 MiB boundary, which no
// block from malloc does in practice; the table tells for sure), with the
// length of each mapping. Big blocks are few and long-lived, so a short
// list under a lock does.
std::mutex g_mappedLock;
std::vector<std::pair<void*, size_t>>& Mapped() {
  static auto* mapped = new std::vector<std::pair<void*, size_t>>();  // outlives every thread
  return *mapped;
}

// Where the block stands in Mapped(), or its size when it is not there
// (a block from malloc). Called with g_mappedLock held.
size_t MappedIndex(void* block) noexcept {
  auto& mapped = Mapped();
  if (reinterpret_cast<uintptr_t>(block) % kHugePage != 0) return mapped.size();
  size_t i = 0;
  while (i < mapped.size() && mapped[i].first != block) ++i;
  return i;
}

size_t MappedLength(void* block) noexcept {
  std::lock_guard<std::mutex> lock(g_mappedLock);
  const size_t i = MappedIndex(block);
  return i < Mapped().size() ? Mapped()[i].second : 0;
}

// A block of its own mapping, on a 2 MiB boundary, asked to be backed by
// 2 MiB pages (when transparent huge pages are on for such requests): a
// fresh picture buffer then costs one page fault per 2 MiB written instead
// of one per 4 KiB, which is most of the cost of filling it the first time.
// Its length is the request rounded up to whole 64 KiB (the slack a kept
// block may have over a request), so that files or pictures a few bytes
// apart in size take the same kept block instead of a fresh one each
// (what lies past the request costs at most those 64 KiB of memory). The
// stretch after its last 2 MiB boundary takes small pages, which are
// mapped in one go (they are part of what was asked for) rather than
// faulted in one by one. Null when the address space has no room.
void* MapBlock(size_t bytes) noexcept {
  static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t unit = std::max(page, size_t{64} << 10);
  const size_t length = (bytes + unit - 1) / unit * unit;
  // Mapped with room to slide to the boundary, then trimmed to it.
  const size_t span = length + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = aligned + length;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  void* block = reinterpret_cast<void*>(aligned);
  (void)madvise(block, length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  const size_t tail = length % kHugePage;
  if (tail != 0) {
    (void)madvise(static_cast<char*>(block) + (length - tail), tail, MADV_POPULATE_WRITE);
  }
#endif
#if TESSALY_HAVE_MEMCHECK
  // Fresh mappings read as zeros, but a decoder must not rely on that:
  // memcheck is told that nothing in the block has been written yet.
  VALGRIND_MAKE_MEM_UNDEFINED(block, length);
#endif
  try {
    std::lock_guard<std::mutex> lock(g_mappedLock);
    Mapped().emplace_back(block, length);
  } catch (...) {
    munmap(block, length);
    return nullptr;
  }
  return block;
}

// Frees a block from Allocate, however it was made.
void Free(void* block) noexcept {
  if (block == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_mappedLock);
    auto& mapped = Mapped();
    const size_t i = MappedIndex(block);
    if (i < mapped.size()) {
      munmap(block, mapped[i].second);
      mapped[i] = mapped.back();
      mapped.pop_back();
      return;
    }
  }
  std::free(block);
}

// The usable bytes of a block from Allocate.
size_t UsableSize(void* block) noexcept {
  const size_t mapped = MappedLength(block);
  return mapped != 0 ? mapped : malloc_usable_size(block);
}

void* Allocate(size_t bytes) {
  if (bytes >= kHugePagesMin) {
    if (void* block = MapBlock(bytes)) return block;
  }
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// A kept block of this thread that serves `bytes`, or a fresh one.
void* Take(size_t bytes) {
  if (bytes < kReusedBlockMin || t_blocks.ended) return Allocate(bytes);
  (void)&t_reaper;  // set up to free the blocks when the thread ends
  const size_t most = Most(bytes);
  size_t best = t_blocks.count;
  for (size_t i = 0; i < t_blocks.count; ++i) {
    const size_t size = t_blocks.idle[i].size;
    if (size >= bytes && size <= most &&
        (best == t_blocks.count || size < t_blocks.idle[best].size)) {
      best = i;
    }
  }
  if (best != t_blocks.count) {
    void* block = t_blocks.idle[best].block;
    Remove(best);
    return block;
  }
  for (size_t i = t_blocks.count; i-- > 0;) {
    if (t_blocks.idle[i].size < bytes) {
      Free(t_blocks.idle[i].block);
      Remove(i);
    }
  }
  return Allocate(bytes);
}

}  // namespace

void* TakeBlock(size_t bytes) {
  void* block = Take(bytes);
  const int poison = g_poison.load(std::memory_order_relaxed);
  if (poison >= 0) std::memset(block, poison, bytes);
  return block;
}

void PoisonBlocksForTesting(bool on, uint8_t pattern) noexcept {
  g_poison.store(on ? int{pattern} : -1, std::memory_order_relaxed);
}

void GiveBlock(void* block) noexcept {
  if (block == nullptr) return;
  const size_t size = UsableSize(block);
  if (size < kReusedBlockMin || t_blocks.ended) {
    Free(block);
    return;
  }
  (void)&t_reaper;
  if (t_blocks.count == kReusedBlocksPerThread) {
    // Room for this one: the smallest idle block goes.
    size_t smallest = 0;
    for (size_t i = 1; i < t_blocks.count; ++i) {
      if (t_blocks.idle[i].size < t_blocks.idle[smallest].size) smallest = i;
    }
    if (t_blocks.idle[smallest].size >= size) {
      Free(block);
      return;
    }
    Free(t_blocks.idle[smallest].block);
    Remove(smallest);
  }
  t_blocks.idle[t_blocks.count++] = {block, size};
}

void ReleaseIdleBlocks() noexcept { ReleaseAll(); }

size_t IdleBlockBytes() noexcept {
  size_t total = 0;
  for (size_t i = 0; i < t_blocks.count; ++i) total += t_blocks.idle[i].size;
  return total;
}

bool HasIdleBlockFor(size_t bytes) noexcept {
  const size_t most = Most(bytes);
  for (size_t i = 0; i < t_blocks.count; ++i) {
    if (t_blocks.idle[i].size >= bytes && t_blocks.idle[i].size <= most) return true;
  }
  return false;
}

}  // namespace tessaly::imaging
