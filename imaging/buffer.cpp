#include "imaging/buffer.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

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

void ReleaseAll() noexcept {
  for (size_t i = 0; i < t_blocks.count; ++i) std::free(t_blocks.idle[i].block);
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

// Fresh blocks of at least this size are offered 2 MiB pages.
constexpr size_t kHugePagesMin = size_t{4} << 20;

// Asks the kernel to back a block with 2 MiB pages where it can (the
// aligned 2 MiB stretches inside it, when transparent huge pages are on
// for such requests; elsewhere nothing changes). A fresh picture buffer
// then costs one page fault per 2 MiB written instead of one per 4 KiB,
// which is most of the cost of filling it for the first time. The bytes
// are not touched; a block whose pages are all written anyway takes no
// more memory for it.
void OfferHugePages(void* block, size_t bytes) noexcept {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t begin = (start + page - 1) / page * page;
  const uintptr_t end = (start + bytes) / page * page;
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* Allocate(size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  if (bytes >= kHugePagesMin) OfferHugePages(block, bytes);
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
      std::free(t_blocks.idle[i].block);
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
  const size_t size = malloc_usable_size(block);
  if (size < kReusedBlockMin || t_blocks.ended) {
    std::free(block);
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
      std::free(block);
      return;
    }
    std::free(t_blocks.idle[smallest].block);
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
