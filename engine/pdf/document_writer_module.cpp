// The entry point of the writer's module (libtessaly_pdf.so):
// document_writer.h.
#include <nettle/sha2.h>

#include "base/emergency_cleanup.h"
#include "engine/pdf/document_writer.h"

struct tessaly::WriterSha256::State {
  sha256_ctx ctx;
};

namespace {

using State = tessaly::WriterSha256::State;

// The caller owns the state and must give it back through Sha256Free.
State* Sha256New() {
  auto* state = new State;
  sha256_init(&state->ctx);
  return state;
}
// Nettle takes the size before the data.
void Sha256Add(State* state, const void* data, size_t size) {
  sha256_update(&state->ctx, size, static_cast<const uint8_t*>(data));
}
// Writes 32 bytes to `digest`; Nettle then resets the context, so the same state can start another
// hash.
void Sha256Finish(State* state, uint8_t* digest) {
  sha256_digest(&state->ctx, SHA256_DIGEST_SIZE, digest);
}
void Sha256Free(State* state) { delete state; }

}  // namespace

extern "C" __attribute__((visibility("default"))) const tessaly::DocumentWriterModule*
tessaly_document_writer_module() {
  // Filled by position, so the order here must match the struct's members. Built once, on the
  // first call; the pointer holds while the library stays loaded.
  static const tessaly::DocumentWriterModule module{&tessaly::OpenPdfOutputWriter,
                                                    &tessaly::EmergencyCleanup::RemoveListedNow,
                                                    &Sha256New,
                                                    &Sha256Add,
                                                    &Sha256Finish,
                                                    &Sha256Free};
  return &module;
}
