// buffer.h in the decoders' module: the program's blocks, through the
// functions it gave the module (format_module_internal.h). The module has
// no idle blocks or mappings of its own.
#include "imaging/buffer.h"
#include "imaging/format_module_internal.h"

namespace tessaly::imaging {
namespace {

const FormatHost* g_host = nullptr;

}  // namespace

void formats::UseHost(const FormatHost* host) { g_host = host; }

void* TakeBlock(size_t bytes) { return g_host->takeBlock(bytes); }
void GiveBlock(void* block) noexcept { g_host->giveBlock(block); }
void ReleaseIdleBlocks() noexcept { g_host->releaseIdleBlocks(); }
size_t IdleBlockBytes() noexcept { return g_host->idleBlockBytes(); }
bool HasIdleBlockFor(size_t bytes) noexcept { return g_host->hasIdleBlockFor(bytes); }
void PoisonBlocksForTesting(bool on, uint8_t pattern) noexcept {
  g_host->poisonBlocksForTesting(on, pattern);
}

}  // namespace tessaly::imaging
