// Byte buffers for pictures and files: growing one does not zero-fill what
// is about to be overwritten, and the big blocks a thread frees are kept
// for its next picture (a decoded frame, a file's bytes, an encoder's
// output), instead of being mapped, faulted in page by page and unmapped
// again for every frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace tessaly::imaging {

// Blocks of at least this size are kept for reuse.
inline constexpr size_t kReusedBlockMin = size_t{1} << 20;
// Idle blocks one thread keeps at most.
inline constexpr size_t kReusedBlocksPerThread = 6;

// A block of at least `bytes` bytes, not cleared. An idle block of this
// thread is taken when it is at most an eighth (and 64 KiB) larger than
// asked; otherwise a fresh one is allocated, after every idle block too
// small for this size has been released (a larger picture has come, and a
// decode must not hold what it does not count). Throws std::bad_alloc.
void* TakeBlock(size_t bytes);
// Gives a block from TakeBlock back: kept idle for this thread when large,
// freed otherwise (or when the thread keeps enough already).
void GiveBlock(void* block) noexcept;
// Frees the idle blocks of this thread (they are freed when it ends, too).
void ReleaseIdleBlocks() noexcept;
// The bytes of this thread's idle blocks.
size_t IdleBlockBytes() noexcept;
// Whether an idle block would serve `bytes` without a fresh allocation.
bool HasIdleBlockFor(size_t bytes) noexcept;

// For tests: while on, every block TakeBlock hands out, fresh or kept, is
// first filled with `pattern`, so that bytes a decoder leaves unwritten
// show in its output instead of passing for zeros. Applies to every thread.
void PoisonBlocksForTesting(bool on, uint8_t pattern = 0xA5) noexcept;

// An allocator over TakeBlock / GiveBlock whose value-initialisation leaves
// the bytes as they are: resize() only sets the size, and the writer of the
// data is the first to touch it. Use resize(n, 0) where zeros are meant.
template <typename T>
class BufferAllocator {
 public:
  using value_type = T;
  BufferAllocator() noexcept = default;
  template <typename U>
  BufferAllocator(const BufferAllocator<U>&) noexcept {}  // NOLINT: converting
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(TakeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) noexcept { GiveBlock(p); }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
  template <typename U>
  bool operator==(const BufferAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const BufferAllocator<U>&) const noexcept {
    return false;
  }
};

using ByteBuffer = std::vector<uint8_t, BufferAllocator<uint8_t>>;

// Byte-wise comparison with a plain byte vector (tests, fuzz checks).
inline bool operator==(const ByteBuffer& a, const std::vector<uint8_t>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
inline bool operator==(const std::vector<uint8_t>& a, const ByteBuffer& b) { return b == a; }
inline bool operator!=(const ByteBuffer& a, const std::vector<uint8_t>& b) { return !(a == b); }
inline bool operator!=(const std::vector<uint8_t>& a, const ByteBuffer& b) { return !(b == a); }

}  // namespace tessaly::imaging
